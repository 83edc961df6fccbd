// The instrument table: every instrument the score can call by name, in
// table order, each with its factory. A name that is not in the table is an
// undefined function or instrument.
#include "Sonovar.h"
#include "message.h"

// Factories of the instruments that exist.
Instrument *makeMMODALBAR();
// The factory declarations need not follow the table's order; only the rows of g_instruments are
// ever registered.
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
Instrument *makeMIX();
Instrument *makeWAVETABLE();
Instrument *makeAM();
Instrument *makeAMINST();
Instrument *makeCLAR();
Instrument *makeCOMBIT();
Instrument *makeDEL1();
Instrument *makeDELAY();
Instrument *makeFIR();
Instrument *makeFMINST();
Instrument *makeHOLO();
Instrument *makeINPUTSIG();
Instrument *makeIINOISE();
Instrument *makeBUZZ();
Instrument *makePULSE();
Instrument *makeLOOP();
Instrument *makeLPCPLAY();
Instrument *makeLPCIN();
Instrument *makeSGRANR();
Instrument *makeSTGRANR();
Instrument *makeSFLUTE();
Instrument *makeBSFLUTE();
Instrument *makeVSFLUTE();
Instrument *makeLSFLUTE();
Instrument *makeMOVE();
Instrument *makePLACE();
Instrument *makeMOCKBEND();
Instrument *makeMULTICOMB();
Instrument *makeNOISE();
Instrument *makePANECHO();
Instrument *makePVOC();
Instrument *makeREVMIX();
Instrument *makeSCRUB();
Instrument *makeSCULPT();
Instrument *makeSTEREO();
Instrument *makeBEND();
Instrument *makeBEND1();
Instrument *makeFRET();
Instrument *makeFRET1();
Instrument *makeSTART();
Instrument *makeSTART1();
Instrument *makeVFRET1();
Instrument *makeVSTART1();
Instrument *makeSTRUM2();
Instrument *makeSTRUMFB();
Instrument *makeTRANS();
Instrument *makeTRANS3();
Instrument *makeTRANSBEND();
Instrument *makeWAVESHAPE();
Instrument *makeBUTTER();
Instrument *makeCOMPLIMIT();
Instrument *makeCONVOLVE1();
Instrument *makeDCBLOCK();
Instrument *makeDECIMATE();
Instrument *makeDISTORT();
Instrument *makeELL();
Instrument *makeEQ();
Instrument *makeFILTERBANK();
Instrument *makeFILTSWEEP();
Instrument *makeFLANGE();
Instrument *makeFOLLOWBUTTER();
Instrument *makeFOLLOWER();
Instrument *makeFOLLOWGATE();
Instrument *makeFREEVERB();
Instrument *makeGRANSYNTH();
Instrument *makeJCHOR();
Instrument *makeJDELAY();
Instrument *makeJFIR();
Instrument *makeQZRAN();
Instrument *makeMROOM();
Instrument *makeMULTEQ();
Instrument *makeMOOGVCF();
Instrument *makeMULTIWAVE();
Instrument *makePAN();
Instrument *makeREV();
Instrument *makeREVERBIT();
Instrument *makeROOM();
Instrument *makeSHAPE();
Instrument *makeSPECTACLE();
Instrument *makeSPECTEQ();
Instrument *makeSPLITTER();
Instrument *makeTVSPECTACLE();
Instrument *makeSPECTACLE2();
Instrument *makeSPECTEQ2();
Instrument *makeVOCODE2();
Instrument *makeVOCODE3();
Instrument *makeVOCODESYNTH();
Instrument *makeWIGGLE();
Instrument *makeGVERB();
Instrument *makeHALFWAVE();
Instrument *makePFSCHED();
Instrument *makeSYNC();
Instrument *makeVWAVE();

namespace {
// The fourth member lists the p-fields that take a name: the filter and
// equaliser types (BUTTER, EQ, FOLLOWBUTTER, each band of MULTEQ) and the
// flanger's "IIR" or "FIR". Everywhere else a p-field takes only numbers and
// fields, and a string there refuses the note.
rt_item g_instruments[] = {
    {nullptr, makeMIX, "MIX"},
    {nullptr, makeWAVETABLE, "WAVETABLE"},
    {nullptr, makeAM, "AM"},
    {nullptr, makeAMINST, "AMINST"},
    {nullptr, makeCLAR, "CLAR"},
    {nullptr, makeCOMBIT, "COMBIT"},
    {nullptr, makeDEL1, "DEL1"},
    {nullptr, makeDELAY, "DELAY"},
    {nullptr, makeFIR, "FIR"},
    {nullptr, makeFMINST, "FMINST"},
    {nullptr, makeHOLO, "HOLO"},
    {nullptr, makeINPUTSIG, "INPUTSIG"},
    {nullptr, makeIINOISE, "IINOISE"},
    {nullptr, makeBUZZ, "BUZZ"},
    {nullptr, makePULSE, "PULSE"},
    {nullptr, makeLOOP, "LOOP"},
    {nullptr, makeLPCPLAY, "LPCPLAY"},
    {nullptr, makeLPCIN, "LPCIN"},
    {nullptr, makeSGRANR, "SGRANR"},
    {nullptr, makeSTGRANR, "STGRANR"},
    {nullptr, makeSFLUTE, "SFLUTE"},
    {nullptr, makeBSFLUTE, "BSFLUTE"},
    {nullptr, makeVSFLUTE, "VSFLUTE"},
    {nullptr, makeLSFLUTE, "LSFLUTE"},
    {nullptr, makeMOVE, "MOVE"},
    {nullptr, makePLACE, "PLACE"},
    {nullptr, makeMOCKBEND, "MOCKBEND"},
    {nullptr, makeMULTICOMB, "MULTICOMB"},
    {nullptr, makeNOISE, "NOISE"},
    {nullptr, makePANECHO, "PANECHO"},
    {nullptr, makePVOC, "PVOC"},
    {nullptr, makeREVMIX, "REVMIX"},
    {nullptr, makeSCRUB, "SCRUB"},
    {nullptr, makeSCULPT, "SCULPT"},
    {nullptr, makeSTEREO, "STEREO"},
    {nullptr, makeBEND, "BEND"},
    {nullptr, makeBEND1, "BEND1"},
    {nullptr, makeFRET, "FRET"},
    {nullptr, makeFRET1, "FRET1"},
    {nullptr, makeSTART, "START"},
    {nullptr, makeSTART1, "START1"},
    {nullptr, makeVFRET1, "VFRET1"},
    {nullptr, makeVSTART1, "VSTART1"},
    {nullptr, makeSTRUM2, "STRUM2"},
    {nullptr, makeSTRUMFB, "STRUMFB"},
    {nullptr, makeTRANS, "TRANS"},
    {nullptr, makeTRANS3, "TRANS3"},
    {nullptr, makeTRANSBEND, "TRANSBEND"},
    {nullptr, makeWAVESHAPE, "WAVESHAPE"},
    {nullptr, makeBUTTER, "BUTTER", {4}},
    {nullptr, makeCOMPLIMIT, "COMPLIMIT"},
    {nullptr, makeCONVOLVE1, "CONVOLVE1"},
    {nullptr, makeDCBLOCK, "DCBLOCK"},
    {nullptr, makeDECIMATE, "DECIMATE"},
    {nullptr, makeDISTORT, "DISTORT"},
    {nullptr, makeELL, "ELL"},
    {nullptr, makeEQ, "EQ", {4}},
    {nullptr, makeFILTERBANK, "FILTERBANK"},
    {nullptr, makeFILTSWEEP, "FILTSWEEP"},
    {nullptr, makeFLANGE, "FLANGE", {9}},
    {nullptr, makeFOLLOWBUTTER, "FOLLOWBUTTER", {7}},
    {nullptr, makeFOLLOWER, "FOLLOWER"},
    {nullptr, makeFOLLOWGATE, "FOLLOWGATE"},
    {nullptr, makeFREEVERB, "FREEVERB"},
    {nullptr, makeGRANSYNTH, "GRANSYNTH"},
    {nullptr, makeJCHOR, "JCHOR"},
    {nullptr, makeJDELAY, "JDELAY"},
    {nullptr, makeJFIR, "JFIR"},
    {nullptr, makeQZRAN, "QZRAN"},
    {nullptr, makeMOOGVCF, "MOOGVCF"},
    {nullptr, makeMROOM, "MROOM"},
    {nullptr, makeMULTEQ, "MULTEQ", {5, 5}},
    {nullptr, makeMULTIWAVE, "MULTIWAVE"},
    {nullptr, makePAN, "PAN"},
    {nullptr, makeREV, "REV"},
    {nullptr, makeREVERBIT, "REVERBIT"},
    {nullptr, makeROOM, "ROOM"},
    {nullptr, makeSHAPE, "SHAPE"},
    {nullptr, makeSPECTACLE, "SPECTACLE"},
    {nullptr, makeSPECTEQ, "SPECTEQ"},
    {nullptr, makeTVSPECTACLE, "TVSPECTACLE"},
    {nullptr, makeSPECTACLE2, "SPECTACLE2"},
    {nullptr, makeSPECTEQ2, "SPECTEQ2"},
    {nullptr, makeSPLITTER, "SPLITTER"},
    {nullptr, makeVOCODE2, "VOCODE2"},
    {nullptr, makeVOCODE3, "VOCODE3"},
    {nullptr, makeVOCODESYNTH, "VOCODESYNTH"},
    {nullptr, makeWIGGLE, "WIGGLE"},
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
    {nullptr, makeGVERB, "GVERB"},
    {nullptr, makeHALFWAVE, "HALFWAVE"},
    {nullptr, makePFSCHED, "PFSCHED"},
    {nullptr, makeSYNC, "SYNC"},
    {nullptr, makeVWAVE, "VWAVE"},
};
}  // namespace

// Registers each row of g_instruments in table order, together with its list of string p-fields.
// extern "C" lets the host call it by its plain name. The rows live in a static array, so the
// addresses passed to addrtInst stay valid for the whole program.
extern "C" int rtprofile() {
    // A name that findInstrument already knows is skipped, so calling this twice adds nothing.
    for (rt_item &item : g_instruments) {
        // A second engine creation must not link the records twice.
        if (Sonovar::findInstrument(item.rt_name)) continue;
        // A row that fails to register is reported under its name, and the loop carries on with
        // the rest.
        if (addrtInst(&item) == -1) merror(item.rt_name);
    }
    // Returns 0 even when some rows failed to register.
    return 0;
}
