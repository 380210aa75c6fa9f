// Contaminant exfiltration listings ".cex": the bulk listing (mass of every contaminant that
// left the building since the previous listing) and one detailed listing per contaminant
// ("<project>_<contaminant>.cex", the mass that left through each envelope link).
#ifndef FLOWMIR_RESULTS_CEX_FILE_H
#define FLOWMIR_RESULTS_CEX_FILE_H

#include "results/results_state.h"

// Creates the bulk listing (under its temporary name until the run completes) with its header.
extern "C" void set_ubcex_open(ResultsState* fms);
// remove 0: the listing is left to be kept when the run completes. remove 1: this run's
// listing is dropped and a listing of an earlier run is deleted when the run completes.
extern "C" void set_ubcex_close(ResultsState* fms, int remove);
// The detailed listings, one per contaminant; close as for the bulk listing.
extern "C" void set_udcex_open(ResultsState* fms);
extern "C" void set_udcex_close(ResultsState* fms, int remove);
// At a listing time (time mod listing step = 0): one line in every open listing; the masses
// listed start again from zero.
extern "C" void writeCex_stepEnd(ResultsState* fms, int time);
// The run's totals at the end of the bulk listing.
extern "C" void writeCex_simEnd(ResultsState* fms);
// After a fatal error: forgets the listings, whose temporary files the run abandons.
void cexFiles_abandon(ResultsState* fms);

#endif
