// The score-function vocabulary: every name the score can call, in
// registration order, with its calling form. A name whose function has not
// been built yet is left out of the registry until it lands.
#include "Sonovar.h"
#include "vocabulary.h"

#include <iterator>

namespace {

// Form selects which of the three pointer slots in an Entry registerAll reads. It also selects
// which of addLegacyfunc, addNumberfunc or addHandlefunc receives the name.
enum Form { kLegacy, kNumber, kHandle };

// One row of a registration table holds the name the score uses, its calling form, and one
// function slot per form. Only the slot that matches form is ever read, and every row below leaves
// the other two slots as nullptr.
struct Entry {
    // Passed unchanged to the add*func call, so this exact spelling is what reaches the registry.
    const char *name;
    Form form;
    LegacyFunction legacy;
    NumberFunction number;
    HandleFunction handle;
};

// Walks the half-open range [begin, end) in array order, so an empty range registers nothing and
// row order decides call order. A row is registered only when the slot for its own form is
// non-null. A function placed in a slot that does not match the form is ignored, so {"x", kLegacy,
// nullptr, f, nullptr} registers nothing.
void registerAll(const Entry *begin, const Entry *end) {
    for (const Entry *e = begin; e != end; ++e) {
        // The switch has no default, so a Form value outside the three enumerators registers
        // nothing and raises no error.
        switch (e->form) {
        // The null check comes before the call, so each add*func call here always receives a
        // non-null function.
        case kLegacy: if (e->legacy) addLegacyfunc(e->name, e->legacy); break;
        case kNumber: if (e->number) addNumberfunc(e->name, e->number); break;
        case kHandle: if (e->handle) addHandlefunc(e->name, e->handle); break;
        }
    }
}

// Every row in this table uses the legacy form, and of these only rtsetparams and set_option carry
// a function. rt_ug_intro registers the table on its own, and ug_intro registers it first through
// rt_ug_intro.
const Entry kRealtimeSetup[] = {
    {"rtsetparams", kLegacy, m_rtsetparams, nullptr, nullptr},
    {"set_option", kLegacy, m_set_option, nullptr, nullptr},
    {"bus_config", kLegacy, nullptr, nullptr, nullptr},
    {"rtinput", kLegacy, nullptr, nullptr, nullptr},
    {"rtoutput", kLegacy, nullptr, nullptr, nullptr},
    {"CHANS", kLegacy, nullptr, nullptr, nullptr},
    {"DUR", kLegacy, nullptr, nullptr, nullptr},
    {"SR", kLegacy, nullptr, nullptr, nullptr},
    {"PEAK", kLegacy, nullptr, nullptr, nullptr},
    {"LEFT_PEAK", kLegacy, nullptr, nullptr, nullptr},
    {"RIGHT_PEAK", kLegacy, nullptr, nullptr, nullptr},
};

// This table mixes all three forms, so each row's form must match the slot its function is put in.
// Rows are registered top to bottom, and moving a row changes the order in which names reach the
// registry. The rows that carry a function are f_arg, i_arg, s_arg, n_arg and load.
const Entry kGeneral[] = {
    {"maketable", kHandle, nullptr, nullptr, nullptr},
    {"tablelen", kNumber, nullptr, nullptr, nullptr},
    {"tablemin", kNumber, nullptr, nullptr, nullptr},
    {"tablemax", kNumber, nullptr, nullptr, nullptr},
    {"copytable", kHandle, nullptr, nullptr, nullptr},
    {"samptable", kNumber, nullptr, nullptr, nullptr},
    {"dumptable", kNumber, nullptr, nullptr, nullptr},
    {"plottable", kNumber, nullptr, nullptr, nullptr},
    {"mul", kHandle, nullptr, nullptr, nullptr},
    {"add", kHandle, nullptr, nullptr, nullptr},
    {"div", kHandle, nullptr, nullptr, nullptr},
    {"sub", kHandle, nullptr, nullptr, nullptr},
    {"modtable", kHandle, nullptr, nullptr, nullptr},
    {"makeconnection", kHandle, nullptr, nullptr, nullptr},
    {"makeLFO", kHandle, nullptr, nullptr, nullptr},
    {"makerandom", kHandle, nullptr, nullptr, nullptr},
    {"makefilter", kHandle, nullptr, nullptr, nullptr},
    {"makeconverter", kHandle, nullptr, nullptr, nullptr},
    {"makemonitor", kHandle, nullptr, nullptr, nullptr},
    {"makeinstrument", kHandle, nullptr, nullptr, nullptr},
    {"iwrap", kHandle, nullptr, nullptr, nullptr},
    {"killit", kHandle, nullptr, nullptr, nullptr},
    {"filedur", kNumber, nullptr, nullptr, nullptr},
    {"filechans", kNumber, nullptr, nullptr, nullptr},
    {"filesr", kNumber, nullptr, nullptr, nullptr},
    {"filepeak", kNumber, nullptr, nullptr, nullptr},
    {"filerms", kNumber, nullptr, nullptr, nullptr},
    {"filedc", kNumber, nullptr, nullptr, nullptr},
    {"bus_exists", kNumber, nullptr, nullptr, nullptr},
    {"bus_link", kNumber, nullptr, nullptr, nullptr},
    {"getPFval", kNumber, nullptr, nullptr, nullptr},
    {"makegen", kLegacy, nullptr, nullptr, nullptr},
    {"open", kLegacy, nullptr, nullptr, nullptr},
    {"peakoff", kLegacy, nullptr, nullptr, nullptr},
    {"punch", kLegacy, nullptr, nullptr, nullptr},
    {"sfclean", kLegacy, nullptr, nullptr, nullptr},
    {"sfprint", kLegacy, nullptr, nullptr, nullptr},
    {"system", kLegacy, nullptr, nullptr, nullptr},
    {"sfcopy", kLegacy, nullptr, nullptr, nullptr},
    {"input", kLegacy, nullptr, nullptr, nullptr},
    {"output", kLegacy, nullptr, nullptr, nullptr},
    {"cpspch", kLegacy, nullptr, nullptr, nullptr},
    {"pchcps", kLegacy, nullptr, nullptr, nullptr},
    {"pchoct", kLegacy, nullptr, nullptr, nullptr},
    {"octpch", kLegacy, nullptr, nullptr, nullptr},
    {"octlet", kLegacy, nullptr, nullptr, nullptr},
    {"cpslet", kLegacy, nullptr, nullptr, nullptr},
    {"pchlet", kLegacy, nullptr, nullptr, nullptr},
    {"pchadd", kLegacy, nullptr, nullptr, nullptr},
    {"translen", kLegacy, nullptr, nullptr, nullptr},
    {"dbamp", kLegacy, nullptr, nullptr, nullptr},
    {"octcps", kLegacy, nullptr, nullptr, nullptr},
    {"cpsoct", kLegacy, nullptr, nullptr, nullptr},
    {"random", kLegacy, nullptr, nullptr, nullptr},
    {"rand", kLegacy, nullptr, nullptr, nullptr},
    {"srand", kLegacy, nullptr, nullptr, nullptr},
    {"fplot", kLegacy, nullptr, nullptr, nullptr},
    {"fdump", kLegacy, nullptr, nullptr, nullptr},
    {"tb", kLegacy, nullptr, nullptr, nullptr},
    {"bt", kLegacy, nullptr, nullptr, nullptr},
    {"tbase", kLegacy, nullptr, nullptr, nullptr},
    {"tempo", kLegacy, nullptr, nullptr, nullptr},
    {"trunc", kLegacy, nullptr, nullptr, nullptr},
    {"ampdb", kLegacy, nullptr, nullptr, nullptr},
    {"boost", kLegacy, nullptr, nullptr, nullptr},
    {"resetamp", kLegacy, nullptr, nullptr, nullptr},
    {"sr", kLegacy, nullptr, nullptr, nullptr},
    {"chans", kLegacy, nullptr, nullptr, nullptr},
    {"class", kLegacy, nullptr, nullptr, nullptr},
    {"dur", kLegacy, nullptr, nullptr, nullptr},
    {"peak", kLegacy, nullptr, nullptr, nullptr},
    {"left_peak", kLegacy, nullptr, nullptr, nullptr},
    {"right_peak", kLegacy, nullptr, nullptr, nullptr},
    {"load_array", kLegacy, nullptr, nullptr, nullptr},
    {"get_array", kLegacy, nullptr, nullptr, nullptr},
    {"get_sum", kLegacy, nullptr, nullptr, nullptr},
    {"mod", kLegacy, nullptr, nullptr, nullptr},
    {"put_array", kLegacy, nullptr, nullptr, nullptr},
    {"get_size", kLegacy, nullptr, nullptr, nullptr},
    {"max", kLegacy, nullptr, nullptr, nullptr},
    {"min", kLegacy, nullptr, nullptr, nullptr},
    {"exit", kLegacy, nullptr, nullptr, nullptr},
    {"info", kLegacy, nullptr, nullptr, nullptr},
    {"infile", kLegacy, nullptr, nullptr, nullptr},
    {"sampfunc", kLegacy, nullptr, nullptr, nullptr},
    {"sampfunci", kLegacy, nullptr, nullptr, nullptr},
    {"getpch", kLegacy, nullptr, nullptr, nullptr},
    {"getamp", kLegacy, nullptr, nullptr, nullptr},
    {"stringify", kLegacy, nullptr, nullptr, nullptr},
    {"log", kLegacy, nullptr, nullptr, nullptr},
    {"ln", kLegacy, nullptr, nullptr, nullptr},
    {"pow", kLegacy, nullptr, nullptr, nullptr},
    {"round", kLegacy, nullptr, nullptr, nullptr},
    {"print", kLegacy, nullptr, nullptr, nullptr},
    {"wrap", kLegacy, nullptr, nullptr, nullptr},
    {"abs", kLegacy, nullptr, nullptr, nullptr},
    {"f_arg", kLegacy, m_f_arg, nullptr, nullptr},
    {"i_arg", kLegacy, m_i_arg, nullptr, nullptr},
    {"s_arg", kLegacy, m_s_arg, nullptr, nullptr},
    {"n_arg", kLegacy, m_n_arg, nullptr, nullptr},
    {"print_on", kLegacy, nullptr, nullptr, nullptr},
    {"print_off", kLegacy, nullptr, nullptr, nullptr},
    {"str_num", kLegacy, nullptr, nullptr, nullptr},
    {"get_spray", kLegacy, nullptr, nullptr, nullptr},
    {"spray_init", kLegacy, nullptr, nullptr, nullptr},
    {"pchmidi", kLegacy, nullptr, nullptr, nullptr},
    {"cpsmidi", kLegacy, nullptr, nullptr, nullptr},
    {"octmidi", kLegacy, nullptr, nullptr, nullptr},
    {"midipch", kLegacy, nullptr, nullptr, nullptr},
    {"setline_size", kLegacy, nullptr, nullptr, nullptr},
    {"setline", kLegacy, nullptr, nullptr, nullptr},
    {"reset", kLegacy, nullptr, nullptr, nullptr},
    {"control_rate", kLegacy, nullptr, nullptr, nullptr},
    {"load", kLegacy, m_load, nullptr, nullptr},
    {"pickrand", kNumber, nullptr, nullptr, nullptr},
    {"pickwrand", kNumber, nullptr, nullptr, nullptr},
    {"get_time", kNumber, nullptr, nullptr, nullptr},
    {"irand", kLegacy, nullptr, nullptr, nullptr},
    {"trand", kLegacy, nullptr, nullptr, nullptr},
    {"setexp", kLegacy, nullptr, nullptr, nullptr},
    {"addgens", kLegacy, nullptr, nullptr, nullptr},
    {"multgens", kLegacy, nullptr, nullptr, nullptr},
    {"copygen", kLegacy, nullptr, nullptr, nullptr},
    {"offsetgen", kLegacy, nullptr, nullptr, nullptr},
    {"scalegen", kLegacy, nullptr, nullptr, nullptr},
    {"invertgen", kLegacy, nullptr, nullptr, nullptr},
    {"reversegen", kLegacy, nullptr, nullptr, nullptr},
    {"shiftgen", kLegacy, nullptr, nullptr, nullptr},
    {"quantizegen", kLegacy, nullptr, nullptr, nullptr},
    {"orvo_memflush", kLegacy, nullptr, nullptr, nullptr},
};

// Only profile registers this table; neither ug_intro nor rt_ug_intro reads it, so these names are
// added only when profile is called.
const Entry kInstrumentSets[] = {
    {"setup", kLegacy, nullptr, nullptr, nullptr},
    {"lpcstuff", kLegacy, nullptr, nullptr, nullptr},
    {"dataset", kLegacy, nullptr, nullptr, nullptr},
    {"freset", kLegacy, nullptr, nullptr, nullptr},
    {"setdev", kLegacy, nullptr, nullptr, nullptr},
    {"setdevfactor", kLegacy, nullptr, nullptr, nullptr},
    {"set_thresh", kLegacy, nullptr, nullptr, nullptr},
    {"set_hnfactor", kLegacy, nullptr, nullptr, nullptr},
    {"autocorrect", kLegacy, nullptr, nullptr, nullptr},
    {"oldmatrix", kLegacy, nullptr, nullptr, nullptr},
    {"matrix", kLegacy, nullptr, nullptr, nullptr},
    {"space", kLegacy, nullptr, nullptr, nullptr},
    {"mikes", kLegacy, nullptr, nullptr, nullptr},
    {"mikes_off", kLegacy, nullptr, nullptr, nullptr},
    {"param", kLegacy, nullptr, nullptr, nullptr},
    {"cparam", kLegacy, nullptr, nullptr, nullptr},
    {"path", kLegacy, nullptr, nullptr, nullptr},
    {"cpath", kLegacy, nullptr, nullptr, nullptr},
    {"threshold", kLegacy, nullptr, nullptr, nullptr},
    {"set_filter", kLegacy, nullptr, nullptr, nullptr},
    {"ellset", kLegacy, nullptr, nullptr, nullptr},
    {"timeset", kLegacy, nullptr, nullptr, nullptr},
    {"roomset", kLegacy, nullptr, nullptr, nullptr},
    {"sin", kLegacy, nullptr, nullptr, nullptr},
    {"cos", kLegacy, nullptr, nullptr, nullptr},
    {"lowrand", kLegacy, nullptr, nullptr, nullptr},
    {"highrand", kLegacy, nullptr, nullptr, nullptr},
    {"trirand", kLegacy, nullptr, nullptr, nullptr},
    {"gaussrand", kLegacy, nullptr, nullptr, nullptr},
    {"prob", kLegacy, nullptr, nullptr, nullptr},
    {"constrain", kLegacy, nullptr, nullptr, nullptr},
    {"map", kLegacy, nullptr, nullptr, nullptr},
    {"diapason", kLegacy, nullptr, nullptr, nullptr},
    {"partch", kLegacy, nullptr, nullptr, nullptr},
    {"young", kLegacy, nullptr, nullptr, nullptr},
    {"just", kLegacy, nullptr, nullptr, nullptr},
    {"pythag", kLegacy, nullptr, nullptr, nullptr},
    {"meantone", kLegacy, nullptr, nullptr, nullptr},
    {"eqtemp", kLegacy, nullptr, nullptr, nullptr},
    {"create_scale", kLegacy, nullptr, nullptr, nullptr},
    {"myscale", kLegacy, nullptr, nullptr, nullptr},
};

}  // namespace

// Registers only the realtime setup table. It returns 0 on every call because registerAll reports
// no outcome.
int rt_ug_intro() {
    registerAll(std::begin(kRealtimeSetup), std::end(kRealtimeSetup));
    return 0;
}

// Calls rt_ug_intro first so the kRealtimeSetup names reach the registry before any kGeneral name.
// Its return value is not checked, which is harmless because it is always 0.
int ug_intro() {
    rt_ug_intro();
    // Runs after the realtime names. Calling ug_intro again repeats both tables, and nothing here
    // guards against registering a name twice.
    registerAll(std::begin(kGeneral), std::end(kGeneral));
    return 0;
}

// Stands apart from ug_intro, so a caller that wants the instrument-set names must call profile
// itself. It always returns 0.
int profile() {
    registerAll(std::begin(kInstrumentSets), std::end(kInstrumentSets));
    return 0;
}
