// The registry holds the score-function vocabulary in its published order,
// each name once and in its calling form. Names whose functions have not
// landed yet are absent; every name that is present keeps its place.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Sonovar.h"
#include "engine_fixture.h"

namespace {

// Calling form of a vocabulary name. The switch in the test below spells out what each one demands
// of a registered node: L needs a legacy-flagged node with a legacy function and a number return,
// N an unflagged node with a number function and a number return, and H an unflagged node with a
// handle function and a handle return.
enum Form { L, N, H };

// One vocabulary row: the score name and the calling form its registered node must have.
struct Name {
    const char *name;
    Form form;
};

// Row order is the order registered nodes must follow. The test asserts the table holds exactly
// 182 rows, so adding or removing a name means changing that count and the loop bound together.
const Name kVocabulary[] = {
    {"rtsetparams", L},
    {"set_option", L},
    {"bus_config", L},
    {"rtinput", L},
    {"rtoutput", L},
    {"CHANS", L},
    {"DUR", L},
    {"SR", L},
    {"PEAK", L},
    {"LEFT_PEAK", L},
    {"RIGHT_PEAK", L},
    {"maketable", H},
    {"tablelen", N},
    {"tablemin", N},
    {"tablemax", N},
    {"copytable", H},
    {"samptable", N},
    {"dumptable", N},
    {"plottable", N},
    {"mul", H},
    {"add", H},
    {"div", H},
    {"sub", H},
    {"modtable", H},
    {"makeconnection", H},
    {"makeLFO", H},
    {"makerandom", H},
    {"makefilter", H},
    {"makeconverter", H},
    {"makemonitor", H},
    {"makeinstrument", H},
    {"iwrap", H},
    {"killit", H},
    {"filedur", N},
    {"filechans", N},
    {"filesr", N},
    {"filepeak", N},
    {"filerms", N},
    {"filedc", N},
    {"bus_exists", N},
    {"bus_link", N},
    {"getPFval", N},
    {"makegen", L},
    {"open", L},
    {"peakoff", L},
    {"punch", L},
    {"sfclean", L},
    {"sfprint", L},
    {"system", L},
    {"sfcopy", L},
    {"input", L},
    {"output", L},
    {"cpspch", L},
    {"pchcps", L},
    {"pchoct", L},
    {"octpch", L},
    {"octlet", L},
    {"cpslet", L},
    {"pchlet", L},
    {"pchadd", L},
    {"translen", L},
    {"dbamp", L},
    {"octcps", L},
    {"cpsoct", L},
    {"random", L},
    {"rand", L},
    {"srand", L},
    {"fplot", L},
    {"fdump", L},
    {"tb", L},
    {"bt", L},
    {"tbase", L},
    {"tempo", L},
    {"trunc", L},
    {"ampdb", L},
    {"boost", L},
    {"resetamp", L},
    {"sr", L},
    {"chans", L},
    {"class", L},
    {"dur", L},
    {"peak", L},
    {"left_peak", L},
    {"right_peak", L},
    {"load_array", L},
    {"get_array", L},
    {"get_sum", L},
    {"mod", L},
    {"put_array", L},
    {"get_size", L},
    {"max", L},
    {"min", L},
    {"exit", L},
    {"info", L},
    {"infile", L},
    {"sampfunc", L},
    {"sampfunci", L},
    {"getpch", L},
    {"getamp", L},
    {"stringify", L},
    {"log", L},
    {"ln", L},
    {"pow", L},
    {"round", L},
    {"print", L},
    {"wrap", L},
    {"abs", L},
    {"f_arg", L},
    {"i_arg", L},
    {"s_arg", L},
    {"n_arg", L},
    {"print_on", L},
    {"print_off", L},
    {"str_num", L},
    {"get_spray", L},
    {"spray_init", L},
    {"pchmidi", L},
    {"cpsmidi", L},
    {"octmidi", L},
    {"midipch", L},
    {"setline_size", L},
    {"setline", L},
    {"reset", L},
    {"control_rate", L},
    {"load", L},
    {"pickrand", N},
    {"pickwrand", N},
    {"get_time", N},
    {"irand", L},
    {"trand", L},
    {"setexp", L},
    {"addgens", L},
    {"multgens", L},
    {"copygen", L},
    {"offsetgen", L},
    {"scalegen", L},
    {"invertgen", L},
    {"reversegen", L},
    {"shiftgen", L},
    {"quantizegen", L},
    {"orvo_memflush", L},
    {"setup", L},
    {"lpcstuff", L},
    {"dataset", L},
    {"freset", L},
    {"setdev", L},
    {"setdevfactor", L},
    {"set_thresh", L},
    {"set_hnfactor", L},
    {"autocorrect", L},
    {"oldmatrix", L},
    {"matrix", L},
    {"space", L},
    {"mikes", L},
    {"mikes_off", L},
    {"param", L},
    {"cparam", L},
    {"path", L},
    {"cpath", L},
    {"threshold", L},
    {"set_filter", L},
    {"ellset", L},
    {"timeset", L},
    {"roomset", L},
    {"sin", L},
    {"cos", L},
    {"lowrand", L},
    {"highrand", L},
    {"trirand", L},
    {"gaussrand", L},
    {"prob", L},
    {"constrain", L},
    {"map", L},
    {"diapason", L},
    {"partch", L},
    {"young", L},
    {"just", L},
    {"pythag", L},
    {"meantone", L},
    {"eqtemp", L},
    {"create_scale", L},
    {"myscale", L},
};

// Names of the tables, tempo and legacy-function set, and of the random,
// mapping and tuning functions, which must all be present.
const char *const kLanded[] = {
    "maketable",    "tablelen",     "tablemin",    "tablemax",  "copytable", "samptable",    "dumptable",
    "plottable",    "makegen",      "cpspch",      "pchcps",    "pchoct",    "octpch",       "octlet",
    "cpslet",       "pchlet",       "pchadd",      "translen",  "dbamp",     "octcps",       "cpsoct",
    "random",       "rand",         "srand",       "fplot",     "fdump",     "tb",           "bt",
    "tbase",        "tempo",        "trunc",       "ampdb",     "boost",     "load_array",   "get_array",
    "get_sum",      "mod",          "put_array",   "get_size",  "max",       "min",          "exit",
    "getpch",       "getamp",       "stringify",   "log",       "ln",        "pow",          "round",
    "print",        "wrap",         "abs",         "print_on",  "print_off", "str_num",      "get_spray",
    "spray_init",   "pchmidi",      "cpsmidi",     "octmidi",   "midipch",   "setline_size", "setline",
    "reset",        "control_rate", "pickrand",    "pickwrand", "get_time",  "irand",        "trand",
    "setexp",       "addgens",      "multgens",    "copygen",   "offsetgen", "scalegen",     "invertgen",
    "reversegen",   "shiftgen",     "quantizegen", "sin",       "cos",       "lowrand",      "highrand",
    "trirand",      "gaussrand",    "prob",        "constrain", "map",       "diapason",     "partch",
    "young",        "just",         "pythag",      "meantone",  "eqtemp",    "create_scale", "myscale",
    "set_filter",   "timeset",      "roomset",     "oldmatrix", "matrix",    "space",        "mikes",
    "mikes_off",    "param",        "cparam",      "path",      "cpath",     "threshold",    "ellset",
    "setup",        "lpcstuff",     "dataset",     "freset",    "setdev",    "setdevfactor", "set_thresh",
    "set_hnfactor", "autocorrect",
};

// Walks the live registry once, checking each node for membership, uniqueness, rising position and
// form. It then checks that every landed name appeared and that reset and control_rate share one
// function.
TEST(Vocabulary, RegistryFollowsThePublishedOrderAndForms) {
    // The engine is started first because the walk reads Sonovar::_func_list, which this test
    // never fills itself.
    sonovar_test::startEngine();
    // Guards the hard-coded bound of the loop below, which would otherwise read past the table or
    // skip rows.
    ASSERT_EQ(sizeof kVocabulary / sizeof kVocabulary[0], 182u);
    std::map<std::string, int> position;
    for (size_t i = 0; i < 182; ++i) {
        // emplace fails on a repeated name, so a duplicate row in the table itself aborts the test
        // before the registry is examined.
        ASSERT_TRUE(position.emplace(kVocabulary[i].name, static_cast<int>(i)).second);
    }

    std::set<std::string> seen;
    // Starting at -1 lets the first node sit at position 0, and each later node must land strictly
    // after the previous one. A node at position 5 following one at 7 fails, while gaps such as 3
    // then 9 pass, since names that are not registered may sit between.
    int last = -1;
    // Both stay null unless the walk meets their names.
    LegacyFunction reset = nullptr, controlRate = nullptr;
    for (const FunctionNode *n = Sonovar::_func_list; n; n = n->next) {
        const auto it = position.find(n->name);
        // ASSERT ends the test at the first unknown name, since the position and form checks below
        // need a valid iterator.
        ASSERT_NE(it, position.end()) << n->name << " is not in the vocabulary";
        EXPECT_TRUE(seen.insert(n->name).second) << n->name << " registered twice";
        EXPECT_GT(it->second, last) << n->name << " out of order";
        last = it->second;
        // The form comes from the row found by name, so that row decides which flag, pointer and
        // return kind the node must carry.
        switch (kVocabulary[it->second].form) {
        case L:
            EXPECT_TRUE(n->legacyFlag && n->legacy && n->returnKind == kNumberReturn) << n->name;
            break;
        case N:
            EXPECT_TRUE(!n->legacyFlag && n->number && n->returnKind == kNumberReturn) << n->name;
            break;
        case H:
            EXPECT_TRUE(!n->legacyFlag && n->handle && n->returnKind == kHandleReturn) << n->name;
            break;
        }
        // Captured so the last check can compare the functions behind the two names.
        if (std::strcmp(n->name, "reset") == 0) reset = n->legacy;
        if (std::strcmp(n->name, "control_rate") == 0) controlRate = n->legacy;
    }
    // Presence is required only for the landed names. Other vocabulary names may be missing
    // without failure, but if present they were already checked for order and form.
    for (const char *name : kLanded) EXPECT_TRUE(seen.count(name)) << name << " missing";
    // Both names must resolve to the same legacy function. If neither were registered, both would
    // stay null and this would pass, but kLanded lists both, so the loop above already fails in
    // that case.
    EXPECT_EQ(reset, controlRate);
}

}  // namespace
