// The instrument table: every instrument the score can call by name, in
// table order. An instrument that has not been built yet has no factory,
// so a call of its name is an undefined function or instrument.
#include "Sonovar.h"
#include "message.h"

// Factories of the instruments that exist.
Instrument *makeMMODALBAR();
Instrument *makeMBRASS();
Instrument *makeMCLAR();
Instrument *makeMBLOWBOTL();
Instrument *makeMBLOWHOLE();
Instrument *makeMSAXOFONY();
Instrument *makeMMESH2D();
Instrument *makeMSHAKERS();
Instrument *makeMSITAR();
Instrument *makeMBOWED();
Instrument *makeMBANDEDWG();
Instrument *makeMAXBANG();
Instrument *makeMAXMESSAGE();
Instrument *makeCOMBIT();
Instrument *makeDEL1();
Instrument *makeDELAY();
Instrument *makeFIR();
Instrument *makeBUZZ();
Instrument *makePULSE();
Instrument *makeIINOISE();
Instrument *makeINPUTSIG();
Instrument *makeLOOP();
Instrument *makeHOLO();
Instrument *makePFSCHED();

namespace {
rt_item g_instruments[] = {
    {nullptr, nullptr, "MIX"},
    {nullptr, nullptr, "WAVETABLE"},
    {nullptr, nullptr, "AM"},
    {nullptr, nullptr, "AMINST"},
    {nullptr, nullptr, "CLAR"},
    {nullptr, makeCOMBIT, "COMBIT"},
    {nullptr, makeDEL1, "DEL1"},
    {nullptr, makeDELAY, "DELAY"},
    {nullptr, makeFIR, "FIR"},
    {nullptr, nullptr, "FMINST"},
    {nullptr, makeHOLO, "HOLO"},
    {nullptr, makeINPUTSIG, "INPUTSIG"},
    {nullptr, makeIINOISE, "IINOISE"},
    {nullptr, makeBUZZ, "BUZZ"},
    {nullptr, makePULSE, "PULSE"},
    {nullptr, makeLOOP, "LOOP"},
    {nullptr, nullptr, "LPCPLAY"},
    {nullptr, nullptr, "LPCIN"},
    {nullptr, nullptr, "SGRANR"},
    {nullptr, nullptr, "STGRANR"},
    {nullptr, nullptr, "SFLUTE"},
    {nullptr, nullptr, "BSFLUTE"},
    {nullptr, nullptr, "VSFLUTE"},
    {nullptr, nullptr, "LSFLUTE"},
    {nullptr, nullptr, "MOVE"},
    {nullptr, nullptr, "PLACE"},
    {nullptr, nullptr, "MOCKBEND"},
    {nullptr, nullptr, "MULTICOMB"},
    {nullptr, nullptr, "NOISE"},
    {nullptr, nullptr, "PANECHO"},
    {nullptr, nullptr, "PVOC"},
    {nullptr, nullptr, "REVMIX"},
    {nullptr, nullptr, "SCRUB"},
    {nullptr, nullptr, "SCULPT"},
    {nullptr, nullptr, "STEREO"},
    {nullptr, nullptr, "BEND"},
    {nullptr, nullptr, "BEND1"},
    {nullptr, nullptr, "FRET"},
    {nullptr, nullptr, "FRET1"},
    {nullptr, nullptr, "START"},
    {nullptr, nullptr, "START1"},
    {nullptr, nullptr, "VFRET1"},
    {nullptr, nullptr, "VSTART1"},
    {nullptr, nullptr, "STRUM2"},
    {nullptr, nullptr, "STRUMFB"},
    {nullptr, nullptr, "TRANS"},
    {nullptr, nullptr, "TRANS3"},
    {nullptr, nullptr, "TRANSBEND"},
    {nullptr, nullptr, "WAVESHAPE"},
    {nullptr, nullptr, "BUTTER"},
    {nullptr, nullptr, "COMPLIMIT"},
    {nullptr, nullptr, "CONVOLVE1"},
    {nullptr, nullptr, "DCBLOCK"},
    {nullptr, nullptr, "DECIMATE"},
    {nullptr, nullptr, "DISTORT"},
    {nullptr, nullptr, "ELL"},
    {nullptr, nullptr, "EQ"},
    {nullptr, nullptr, "FILTERBANK"},
    {nullptr, nullptr, "FILTSWEEP"},
    {nullptr, nullptr, "FLANGE"},
    {nullptr, nullptr, "FOLLOWBUTTER"},
    {nullptr, nullptr, "FOLLOWER"},
    {nullptr, nullptr, "FOLLOWGATE"},
    {nullptr, nullptr, "FREEVERB"},
    {nullptr, nullptr, "GRANSYNTH"},
    {nullptr, nullptr, "JCHOR"},
    {nullptr, nullptr, "JDELAY"},
    {nullptr, nullptr, "JFIR"},
    {nullptr, nullptr, "QZRAN"},
    {nullptr, nullptr, "MOOGVCF"},
    {nullptr, nullptr, "MROOM"},
    {nullptr, nullptr, "MULTEQ"},
    {nullptr, nullptr, "MULTIWAVE"},
    {nullptr, nullptr, "PAN"},
    {nullptr, nullptr, "REV"},
    {nullptr, nullptr, "REVERBIT"},
    {nullptr, nullptr, "ROOM"},
    {nullptr, nullptr, "SHAPE"},
    {nullptr, nullptr, "SPECTACLE"},
    {nullptr, nullptr, "SPECTEQ"},
    {nullptr, nullptr, "TVSPECTACLE"},
    {nullptr, nullptr, "SPECTACLE2"},
    {nullptr, nullptr, "SPECTEQ2"},
    {nullptr, nullptr, "SPLITTER"},
    {nullptr, nullptr, "VOCODE2"},
    {nullptr, nullptr, "VOCODE3"},
    {nullptr, nullptr, "VOCODESYNTH"},
    {nullptr, nullptr, "WIGGLE"},
    {nullptr, makeMBANDEDWG, "MBANDEDWG"},
    {nullptr, makeMBLOWBOTL, "MBLOWBOTL"},
    {nullptr, makeMBLOWHOLE, "MBLOWHOLE"},
    {nullptr, makeMBOWED, "MBOWED"},
    {nullptr, makeMBRASS, "MBRASS"},
    {nullptr, makeMCLAR, "MCLAR"},
    {nullptr, makeMMESH2D, "MMESH2D"},
    {nullptr, makeMMODALBAR, "MMODALBAR"},
    {nullptr, makeMSAXOFONY, "MSAXOFONY"},
    {nullptr, makeMSHAKERS, "MSHAKERS"},
    {nullptr, makeMSITAR, "MSITAR"},
    {nullptr, makeMAXBANG, "MAXBANG"},
    {nullptr, makeMAXMESSAGE, "MAXMESSAGE"},
    {nullptr, nullptr, "GVERB"},
    {nullptr, nullptr, "HALFWAVE"},
    {nullptr, makePFSCHED, "PFSCHED"},
    {nullptr, nullptr, "SYNC"},
    {nullptr, nullptr, "VWAVE"},
};
}  // namespace

extern "C" int rtprofile() {
    for (rt_item &item : g_instruments) {
        // A second engine creation must not link the records twice.
        if (Sonovar::findInstrument(item.rt_name)) continue;
        if (addrtInst(&item) == -1) merror(item.rt_name);
    }
    return 0;
}
