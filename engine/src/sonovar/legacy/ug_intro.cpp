// The score-function vocabulary: every name the score can call, in
// registration order, with its calling form and its function. A name that is
// not listed here is an undefined function or instrument.
#include "Sonovar.h"
#include "Instrument.h"
#include "PFBusData.h"
#include "bus.h"
#include "diskunits.h"
#include "instfuncs.h"
#include "message.h"
#include "vocabulary.h"

// Declared with C linkage and the legacy signature so the kGeneral table can take its address
// under that symbol.
extern "C" double orvo_memflush(float *p, int n, double *pp);
// Declared here with the legacy signature so the kInstrumentSets table can take its address.
double m_setup(float *p, int n, double *pp);
#include "gen/gen.h"
#include "inputqueries.h"
#include "legacyfuncs.h"
#include "tables.h"
#include "tablemod.h"
#include "pfield_control.h"
#include "pfield_modifiers.h"
#include "pfield_random.h"
#include "tempo.h"

#include <iterator>

namespace {

// Selects which of an Entry's three function pointers registerAll reads, and which registration
// call receives it.
enum Form { kLegacy, kNumber, kHandle };

// One registry row. Only the pointer matching form is read, and the table rows set the other two
// to nullptr.
struct Entry {
    const char *name;
    Form form;
    // Used only when form is kLegacy; the vocabulary test expects such names registered with the
    // legacy flag set and a number return.
    LegacyFunction legacy;
    // Used only when form is kNumber; the vocabulary test expects an unflagged node with a number
    // return.
    NumberFunction number;
    // Used only when form is kHandle; the vocabulary test expects an unflagged node with a handle
    // return.
    HandleFunction handle;
};

// Registers the half-open range [begin, end), handing each row, front to back, to the add call for
// its form; an empty range registers nothing. The vocabulary test requires registered names to
// appear in the same relative order as these tables' rows, so rows must not be reordered.
void registerAll(const Entry *begin, const Entry *end) {
    for (const Entry *e = begin; e != end; ++e) {
        switch (e->form) {
        case kLegacy:
            // A row whose pointer for its form is null is skipped without a message. That name
            // stays undefined in the score while the rows around it still register, which is how a
            // listed name can be absent from the registry.
            if (e->legacy) addLegacyfunc(e->name, e->legacy);
            break;
        case kNumber:
            if (e->number) addNumberfunc(e->name, e->number);
            break;
        case kHandle:
            if (e->handle) addHandlefunc(e->name, e->handle);
            break;
        }
    }
}

// Realtime setup and input-query names, all in legacy form. rt_ug_intro registers this table on
// its own, and ug_intro reaches it through that call, so these names come first in the registry.
const Entry kRealtimeSetup[] = {
    {"rtsetparams", kLegacy, m_rtsetparams, nullptr, nullptr},
    {"set_option", kLegacy, m_set_option, nullptr, nullptr},
    {"bus_config", kLegacy, bus_config, nullptr, nullptr},
    {"rtinput", kLegacy, Sonovar::rtinput, nullptr, nullptr},
    {"rtoutput", kLegacy, Sonovar::rtoutput, nullptr, nullptr},
    {"CHANS", kLegacy, Sonovar::input_chans, nullptr, nullptr},
    {"DUR", kLegacy, Sonovar::input_dur, nullptr, nullptr},
    {"SR", kLegacy, Sonovar::input_sr, nullptr, nullptr},
    {"PEAK", kLegacy, Sonovar::input_peak, nullptr, nullptr},
    {"LEFT_PEAK", kLegacy, Sonovar::left_peak, nullptr, nullptr},
    {"RIGHT_PEAK", kLegacy, Sonovar::right_peak, nullptr, nullptr},
};

// Registered by ug_intro after kRealtimeSetup, mixing all three forms. Each row's form must agree
// with the pointer column it fills, or registerAll finds a null pointer and silently skips the
// row. The reset and control_rate rows both name m_control_rate, giving one function two score
// names, which the vocabulary test compares.
const Entry kGeneral[] = {
    {"maketable", kHandle, nullptr, nullptr, maketable},
    {"tablelen", kNumber, nullptr, tablelen, nullptr},
    {"tablemin", kNumber, nullptr, tablemin, nullptr},
    {"tablemax", kNumber, nullptr, tablemax, nullptr},
    {"copytable", kHandle, nullptr, nullptr, copytable},
    {"samptable", kNumber, nullptr, samptable, nullptr},
    {"dumptable", kNumber, nullptr, dumptable, nullptr},
    {"plottable", kNumber, nullptr, plottable, nullptr},
    {"mul", kHandle, nullptr, nullptr, mul},
    {"add", kHandle, nullptr, nullptr, add},
    {"div", kHandle, nullptr, nullptr, div},
    {"sub", kHandle, nullptr, nullptr, sub},
    {"modtable", kHandle, nullptr, nullptr, modtable},
    {"makeconnection", kHandle, nullptr, nullptr, makeconnection},
    {"makeLFO", kHandle, nullptr, nullptr, makeLFO},
    {"makerandom", kHandle, nullptr, nullptr, makerandom},
    {"makefilter", kHandle, nullptr, nullptr, makefilter},
    {"makeconverter", kHandle, nullptr, nullptr, makeconverter},
    {"makemonitor", kHandle, nullptr, nullptr, makemonitor},
    {"makeinstrument", kHandle, nullptr, nullptr, makeinstrument},
    {"iwrap", kHandle, nullptr, nullptr, iwrap},
    {"killit", kHandle, nullptr, nullptr, killit},
    {"filedur", kNumber, nullptr, filedur, nullptr},
    {"filechans", kNumber, nullptr, filechans, nullptr},
    {"filesr", kNumber, nullptr, filesr, nullptr},
    {"filepeak", kNumber, nullptr, filepeak, nullptr},
    {"filerms", kNumber, nullptr, filerms, nullptr},
    {"filedc", kNumber, nullptr, filedc, nullptr},
    {"bus_exists", kNumber, nullptr, bus_exists, nullptr},
    {"bus_link", kNumber, nullptr, bus_link, nullptr},
    {"getPFval", kNumber, nullptr, getPFval, nullptr},
    {"makegen", kLegacy, makegen, nullptr, nullptr},
    {"open", kLegacy, m_open, nullptr, nullptr},
    {"peakoff", kLegacy, peak_off, nullptr, nullptr},
    {"punch", kLegacy, punch_on, nullptr, nullptr},
    {"sfclean", kLegacy, m_clean, nullptr, nullptr},
    {"sfprint", kLegacy, m_sfprint, nullptr, nullptr},
    {"system", kLegacy, m_system, nullptr, nullptr},
    {"sfcopy", kLegacy, m_sfcopy, nullptr, nullptr},
    {"input", kLegacy, m_input, nullptr, nullptr},
    {"output", kLegacy, m_output, nullptr, nullptr},
    {"cpspch", kLegacy, m_cpspch, nullptr, nullptr},
    {"pchcps", kLegacy, m_pchcps, nullptr, nullptr},
    {"pchoct", kLegacy, m_pchoct, nullptr, nullptr},
    {"octpch", kLegacy, m_octpch, nullptr, nullptr},
    {"octlet", kLegacy, m_octlet, nullptr, nullptr},
    {"cpslet", kLegacy, m_cpslet, nullptr, nullptr},
    {"pchlet", kLegacy, m_pchlet, nullptr, nullptr},
    {"pchadd", kLegacy, m_pchadd, nullptr, nullptr},
    {"translen", kLegacy, m_translen, nullptr, nullptr},
    {"dbamp", kLegacy, m_dbamp, nullptr, nullptr},
    {"octcps", kLegacy, m_octcps, nullptr, nullptr},
    {"cpsoct", kLegacy, m_cpsoct, nullptr, nullptr},
    {"random", kLegacy, m_random, nullptr, nullptr},
    {"rand", kLegacy, m_rand, nullptr, nullptr},
    {"srand", kLegacy, m_srand, nullptr, nullptr},
    {"fplot", kLegacy, m_fplot, nullptr, nullptr},
    {"fdump", kLegacy, m_fdump, nullptr, nullptr},
    {"tb", kLegacy, m_tb, nullptr, nullptr},
    {"bt", kLegacy, m_bt, nullptr, nullptr},
    {"tbase", kLegacy, tbase, nullptr, nullptr},
    {"tempo", kLegacy, tempo, nullptr, nullptr},
    {"trunc", kLegacy, m_trunc, nullptr, nullptr},
    {"ampdb", kLegacy, m_ampdb, nullptr, nullptr},
    {"boost", kLegacy, m_boost, nullptr, nullptr},
    {"resetamp", kLegacy, m_resetamp, nullptr, nullptr},
    {"sr", kLegacy, m_sr, nullptr, nullptr},
    {"chans", kLegacy, m_chans, nullptr, nullptr},
    {"class", kLegacy, m_class, nullptr, nullptr},
    {"dur", kLegacy, m_dur, nullptr, nullptr},
    {"peak", kLegacy, m_peak, nullptr, nullptr},
    {"left_peak", kLegacy, m_left, nullptr, nullptr},
    {"right_peak", kLegacy, m_right, nullptr, nullptr},
    {"load_array", kLegacy, m_load_array, nullptr, nullptr},
    {"get_array", kLegacy, m_get_array, nullptr, nullptr},
    {"get_sum", kLegacy, m_get_sum, nullptr, nullptr},
    {"mod", kLegacy, m_mod, nullptr, nullptr},
    {"put_array", kLegacy, m_put_array, nullptr, nullptr},
    {"get_size", kLegacy, m_get_size, nullptr, nullptr},
    {"max", kLegacy, m_max, nullptr, nullptr},
    {"min", kLegacy, m_min, nullptr, nullptr},
    {"exit", kLegacy, m_exit, nullptr, nullptr},
    {"info", kLegacy, m_info, nullptr, nullptr},
    {"infile", kLegacy, m_infile, nullptr, nullptr},
    {"sampfunc", kLegacy, m_sampfunc, nullptr, nullptr},
    {"sampfunci", kLegacy, m_sampfunci, nullptr, nullptr},
    {"getpch", kLegacy, m_getpch, nullptr, nullptr},
    {"getamp", kLegacy, m_getamp, nullptr, nullptr},
    {"stringify", kLegacy, m_stringify, nullptr, nullptr},
    {"log", kLegacy, m_log, nullptr, nullptr},
    {"ln", kLegacy, m_ln, nullptr, nullptr},
    {"pow", kLegacy, m_pow, nullptr, nullptr},
    {"round", kLegacy, m_round, nullptr, nullptr},
    {"print", kLegacy, m_print, nullptr, nullptr},
    {"wrap", kLegacy, m_wrap, nullptr, nullptr},
    {"abs", kLegacy, m_abs, nullptr, nullptr},
    {"f_arg", kLegacy, m_f_arg, nullptr, nullptr},
    {"i_arg", kLegacy, m_i_arg, nullptr, nullptr},
    {"s_arg", kLegacy, m_s_arg, nullptr, nullptr},
    {"n_arg", kLegacy, m_n_arg, nullptr, nullptr},
    {"print_on", kLegacy, m_print_on, nullptr, nullptr},
    {"print_off", kLegacy, m_print_off, nullptr, nullptr},
    {"str_num", kLegacy, m_str_num, nullptr, nullptr},
    {"get_spray", kLegacy, m_get_spray, nullptr, nullptr},
    {"spray_init", kLegacy, m_spray_init, nullptr, nullptr},
    {"pchmidi", kLegacy, m_pchmidi, nullptr, nullptr},
    {"cpsmidi", kLegacy, m_cpsmidi, nullptr, nullptr},
    {"octmidi", kLegacy, m_octmidi, nullptr, nullptr},
    {"midipch", kLegacy, m_midipch, nullptr, nullptr},
    {"setline_size", kLegacy, m_setline_size, nullptr, nullptr},
    {"setline", kLegacy, m_setline, nullptr, nullptr},
    {"reset", kLegacy, m_control_rate, nullptr, nullptr},
    {"control_rate", kLegacy, m_control_rate, nullptr, nullptr},
    {"load", kLegacy, m_load, nullptr, nullptr},
    {"pickrand", kNumber, nullptr, m_pickrand, nullptr},
    {"pickwrand", kNumber, nullptr, m_pickwrand, nullptr},
    {"get_time", kNumber, nullptr, m_get_time, nullptr},
    {"irand", kLegacy, m_irand, nullptr, nullptr},
    {"trand", kLegacy, m_trand, nullptr, nullptr},
    {"setexp", kLegacy, m_setexp, nullptr, nullptr},
    {"addgens", kLegacy, m_addgens, nullptr, nullptr},
    {"multgens", kLegacy, m_multgens, nullptr, nullptr},
    {"copygen", kLegacy, m_copygen, nullptr, nullptr},
    {"offsetgen", kLegacy, m_offsetgen, nullptr, nullptr},
    {"scalegen", kLegacy, m_scalegen, nullptr, nullptr},
    {"invertgen", kLegacy, m_invertgen, nullptr, nullptr},
    {"reversegen", kLegacy, m_reversegen, nullptr, nullptr},
    {"shiftgen", kLegacy, m_shiftgen, nullptr, nullptr},
    {"quantizegen", kLegacy, m_quantizegen, nullptr, nullptr},
    {"orvo_memflush", kLegacy, orvo_memflush, nullptr, nullptr},
};

// All legacy form and registered only by profile, so these names exist only after it runs. The
// vocabulary test places every one of them after the last kGeneral row.
const Entry kInstrumentSets[] = {
    {"setup", kLegacy, m_setup, nullptr, nullptr},
    {"lpcstuff", kLegacy, lpcstuff, nullptr, nullptr},
    {"dataset", kLegacy, dataset, nullptr, nullptr},
    {"freset", kLegacy, freset, nullptr, nullptr},
    {"setdev", kLegacy, setdev, nullptr, nullptr},
    {"setdevfactor", kLegacy, setdevfactor, nullptr, nullptr},
    {"set_thresh", kLegacy, set_thresh, nullptr, nullptr},
    {"set_hnfactor", kLegacy, set_hnfactor, nullptr, nullptr},
    {"autocorrect", kLegacy, use_autocorrect, nullptr, nullptr},
    {"oldmatrix", kLegacy, m_oldmatrix, nullptr, nullptr},
    {"matrix", kLegacy, m_matrix, nullptr, nullptr},
    {"space", kLegacy, m_space, nullptr, nullptr},
    {"mikes", kLegacy, m_mikes, nullptr, nullptr},
    {"mikes_off", kLegacy, m_mikes_off, nullptr, nullptr},
    {"param", kLegacy, m_param, nullptr, nullptr},
    {"cparam", kLegacy, m_cparam, nullptr, nullptr},
    {"path", kLegacy, m_path, nullptr, nullptr},
    {"cpath", kLegacy, m_cpath, nullptr, nullptr},
    {"threshold", kLegacy, m_threshold, nullptr, nullptr},
    {"set_filter", kLegacy, set_filter, nullptr, nullptr},
    {"ellset", kLegacy, ellset, nullptr, nullptr},
    {"timeset", kLegacy, timeset, nullptr, nullptr},
    {"roomset", kLegacy, roomset, nullptr, nullptr},
    {"sin", kLegacy, m_sin, nullptr, nullptr},
    {"cos", kLegacy, m_cos, nullptr, nullptr},
    {"lowrand", kLegacy, m_lowrand, nullptr, nullptr},
    {"highrand", kLegacy, m_highrand, nullptr, nullptr},
    {"trirand", kLegacy, m_trirand, nullptr, nullptr},
    {"gaussrand", kLegacy, m_gaussrand, nullptr, nullptr},
    {"prob", kLegacy, m_prob, nullptr, nullptr},
    {"constrain", kLegacy, m_constrain, nullptr, nullptr},
    {"map", kLegacy, m_map, nullptr, nullptr},
    {"diapason", kLegacy, m_diapason, nullptr, nullptr},
    {"partch", kLegacy, m_partch, nullptr, nullptr},
    {"young", kLegacy, m_young, nullptr, nullptr},
    {"just", kLegacy, m_just, nullptr, nullptr},
    {"pythag", kLegacy, m_pythag, nullptr, nullptr},
    {"meantone", kLegacy, m_meantone, nullptr, nullptr},
    {"eqtemp", kLegacy, m_eqtemp, nullptr, nullptr},
    {"create_scale", kLegacy, m_create_scale, nullptr, nullptr},
    {"myscale", kLegacy, m_myscale, nullptr, nullptr},
};

}  // namespace

// Registers only the realtime setup rows.
int rt_ug_intro() {
    registerAll(std::begin(kRealtimeSetup), std::end(kRealtimeSetup));
    // A constant 0, so callers cannot learn from it whether any row was skipped.
    return 0;
}

// Core registration: installs closesf_before_exit as the exit cleanup, then registers the realtime
// rows and the general rows, and always returns 0.
int ug_intro() {
    set_exit_cleanup(closesf_before_exit);
    rt_ug_intro();
    // Must follow rt_ug_intro, since the vocabulary test expects every kRealtimeSetup name,
    // rtsetparams through RIGHT_PEAK, before maketable and the rest of kGeneral.
    registerAll(std::begin(kGeneral), std::end(kGeneral));
    return 0;
}

// Registers the instrument-set rows and returns 0 whatever happens. It must be called after
// ug_intro, because the vocabulary test expects these names after all kGeneral names; it registers
// none of the core names itself.
int profile() {
    registerAll(std::begin(kInstrumentSets), std::end(kInstrumentSets));
    return 0;
}
