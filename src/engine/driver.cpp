// The run sequence: read, assemble, prepare, dispatch and end one run.
#include "engine/driver.h"

#include <cmath>

#include <cstring>

#include "bldgtest/bldgtest.h"
#include "boundary/ctm_file.h"
#include "boundary/weather.h"
#include "boundary/wpc_file.h"
#include "cfd/cfd.h"
#include "cfd/cpl.h"
#include "controls/ctrl.h"
#include "controls/valfile.h"
#include "cosim/bridge.h"
#include "cosim/cosim.h"
#include "cosim/fmu.h"
#include "engine/boundary_files.h"
#include "engine/invariants.h"
#include "engine/restart.h"
#include "engine/signals.h"
#include "engine/siminit.h"
#include "engine/simloop.h"
#include "network/airnet.h"
#include "network/mat_init.h"
#include "network/sim_data.h"
#include "project/changes.h"
#include "project/check.h"
#include "project/prj_read.h"
#include "project/run_control.h"
#include "project/run_modes.h"
#include "results/cex_file.h"
#include "results/describe.h"
#include "results/envelope_mass.h"
#include "results/exposure_file.h"
#include "results/extremes.h"
#include "results/results_files.h"
#include "results/simfile.h"
#include "results/sqlite_out.h"
#include "results/srf_file.h"
#include "results/sts_files.h"
#include "results/summary_files.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"
#include "support/paths.h"
#include "transport/cse.h"
#include "transport/cvode.h"
#include "transport/filter.h"
#include "transport/species.h"
#include "transport/sts.h"

// Sets the clock from the run control.
static void setClock(FlowmirState* fms)
{
    bool special = isSpecialRun(fms);
    if (special) fms->mfsim = 0;
    if (special || (!isTransientAirflow(fms) && !isTransientContaminants(fms))) {
        fms->dayofy = fms->endDate = fms->dateSS;
        fms->stepStartTime = fms->stepEndTime = fms->endTime = fms->timeSS;
        fms->steadyOnly = 1;
    } else if (isCyclicRun(fms)) {
        fms->dayofy = fms->endDate = fms->dateSS;
        fms->stepStartTime = 0;
        fms->stepEndTime = 0;
        fms->endTime = 86400;
        fms->steadyOnly = 0;
    } else {
        fms->dayofy = fms->date0;
        fms->stepStartTime = fms->stepEndTime = fms->time0;
        fms->endDate = fms->date1;
        fms->endTime = fms->time1;
        fms->steadyOnly = 0;
    }
    fms->dayType = fms->dayType0;
    fms->dt = (float)fms->time_step;
    fms->rdt = fms->dt != 0.0f ? 1.0f / fms->dt : 0.0f;
}

// Duct balancing and the building tests run on airflow alone, with fixed boundary values;
// network assembly has already set the node flags these modes need.
static void adjustSpecialRun(FlowmirState* fms)
{
    if (!isSpecialRun(fms)) return;
    fms->mfsolver = 0;
    fms->mfsim = 0;
    fms->tsdens = 0;
    // The contaminant count of the building airflow test is checked by network assembly.
    if (isBuildingAirflowTest(fms)) {
        fms->mfsim = 1;
        bt_flow_prepare(fms);
    }
    fms->_useWPCwp = fms->_useWPCmf = fms->wpcUse = 0;
    fms->bridge.state = 0;
    snprintf(fms->wthPath, sizeof fms->wthPath, "null");
    snprintf(fms->ctmPath, sizeof fms->ctmPath, "null");
    fms->pfres = fms->zfres = 1;
    fms->zcres = 0;
    fms->achStepOut = fms->achSumOut = fms->cbwSumOut = 0;
    fms->expStepOut = fms->expSumOut = fms->ageStepOut = fms->ageSumOut = 0;
    fms->rzfres = fms->rzmres = fms->rz1res = 0;
}

static void logCounts(FlowmirState* fms, int nodes, int links)
{
    LOG(fms, "Number of --\n");
    LOG(fms, "      contaminants: %4d\n", fms->nctm);
    LOG(fms, "     day schedules: %4d\n", fms->ndsh);
    LOG(fms, "    week schedules: %4d\n", fms->nwsh);
    LOG(fms, "           filters: %4d\n", fms->nflt);
    LOG(fms, "         reactions: %4d\n", fms->nknr);
    LOG(fms, "     wind profiles: %4d\n", fms->nwpf);
    LOG(fms, "   source elements: %4d\n", fms->ncse);
    LOG(fms, "     flow elements: %4d\n", fms->nafe + fms->ndfe);
    LOG(fms, "     airflow nodes: %4d\n", nodes);
    LOG(fms, "     airflow paths: %4d\n", links);
    LOG(fms, "      source/sinks: %4d\n", fms->ncss);
    LOG(fms, "Airflow control --\n");
    LOG(fms, "   cnvgSS: %d\n", fms->cnvgSS);
    LOG(fms, "   tsdens: %d\n", fms->tsdens);
    LOG(fms, "   densZP: %d\n", fms->densZP);
    LOG(fms, "   stackD: %d\n", fms->stackD);
    LOG(fms, "   dodMdt: %d\n", fms->dodMdt);
    logFlush(fms);
}

void releaseRunMemory(FlowmirState* fms)
{
    // Before the network: the coupling gives the CFD zone its node flags back.
    cpl_free(fms);
    cfd_free(fms);
    free_cosim_lists(fms);
    prj_read_free_comp_lists(fms);
    prj_read_free_element_lists(fms);
    runctrl_free(fms);
    if (fms->MfZ) fre_v(fms, fms->MfZ, 0, fms->nMfZ - 1, sizeof(double));
    if (fms->MfZi) fre_v(fms, fms->MfZi, 0, fms->nMfZ - 1, sizeof(double));
    if (fms->MfJ) fre_v(fms, fms->MfJ, 0, fms->nMfJ - 1, sizeof(double));
    if (fms->MfJi) fre_v(fms, fms->MfJi, 0, fms->nMfJ - 1, sizeof(double));
    fms->MfZ = fms->MfZi = fms->MfJ = fms->MfJi = nullptr;
    mat_fre(fms);
    if (fms->JfacBins) fre_v(fms, fms->JfacBins, 0, fms->nJfacBins - 1, sizeof(int));
    fms->JfacBins = nullptr;
    fms->nJfacBins = 0;
    if (fms->mbBlock) fre_ec(fms, fms->mbBlock, "mb-block");
    fms->mbBlock = nullptr;
    filter_free_paths(fms);
    EnvLists_free(fms);
    sim_data_free(fms);
    species_free(fms);
    fre_1DCD(fms);
    if (fms->msBlock) fre_ec(fms, fms->msBlock, "ms-block");
    fms->msBlock = nullptr;
    fms->speciesNames = nullptr;
    fms->nspeciesNames = 0;
}

// Boundary data for the first step.
// The strict check reads every boundary file through the whole period, as the run would, so
// that a slip in a later record is found and placed before a run meets it. Day by day to the
// end of each day, then to the end time; across the year's end each file starts again.
static void readAllBoundaryData(FlowmirState* fms)
{
    int day = fms->dayofy;
    // A period that ends where it starts (a steady run) has nothing more to read.
    if (day == fms->endDate && fms->endTime <= fms->stepStartTime) return;
    for (int days = 0; days <= 365; days++) {
        bool last = day == fms->endDate && (days > 0 || fms->endTime > fms->stepStartTime);
        int time = last ? fms->endTime : 86400;
        for (const BoundaryFile& f : BOUNDARY_FILES)
            if (f.isOpen(fms)) f.get(fms, day, time, 0);
        if (last) return;
        if (day < 365) {
            day++;
            continue;
        }
        day = 1;
        boundaryFiles_restart(fms, 1, fms->endDate);
    }
}

static const char* transportSolverName(FlowmirState* fms)
{
    if (usesImplicitTransport(fms)) return "trapezoidal";
    if (usesShortTimeSteps(fms)) return "STS";
    return usesAdamsMoulton(fms) ? "vode/Adams-Moulton" : "vode/BDF";
}

// Cyclic runs repeat their day until the daily maxima settle, then write the final day.
enum { CYCLIC_MAX_DAYS = 365 };

// A day has converged when no solved node's daily maximum above the floor moved by more than
// the relative tolerance since the previous day. A tolerance of 0 or below asks for maxima that
// stay below the floor (or repeat exactly); the day limit ends any other such run.
static bool cyclicDayConverged(FlowmirState* fms)
{
    bool converged = true;
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (!(n->flags & NF_MASSFRAC)) continue;
        for (int j = 0; j < fms->nctm; j++) {
            float m = fms->Mfmax[n->nr][j];
            if (m > fms->cycMinConc && fabsf(m - fms->Mftst[n->nr][j]) > m * fms->cycRelTol) converged = false;
        }
    }
    for (AirNode* n = fms->nodeList; n; n = n->next)
        for (int j = 0; j < fms->nctm; j++) fms->Mftst[n->nr][j] = fms->Mfmax[n->nr][j];
    return converged;
}

// Every source starts again with the day: the clock returns to midnight.
static void resetSourceStarts(FlowmirState* fms)
{
    for (CseInstance* head : fms->css)
        for (CseInstance* c = head; c; c = c->next) {
            c->started = c->startDay = c->startTime = 0;
            c->G0 = 0.0;
        }
}

void drive_sim_loop_cyclic(FlowmirState* fms)
{
    fms->assumeConverged = 0;
    for (int day = 1;; day++) {
        sim_loop_init(fms, 0);
        bool converged = !fms->Mfmax || cyclicDayConverged(fms);
        fms->dayofy = fms->dateSS;
        fms->stepStartTime = fms->stepEndTime = 0;
        boundaryFiles_restart(fms, fms->dateSS, fms->dateSS);
        resetSourceStarts(fms);
        writeSim_daySummary_init(fms);
        if (converged || fms->assumeConverged) break;
        if (day >= CYCLIC_MAX_DAYS) {
            errorf(fms, WARNING, __FILE__, __LINE__, "Cyclic simulation did not converge in %d days", day);
            break;
        }
    }
    fms->stepStartTime = 0;
    sim_loop_init(fms, 1);
}

static void dispatch(FlowmirState* fms)
{
    run_invariants(fms);
    // Balancing and the building tests take the place of a simulation of time.
    if (isDuctBalancing(fms)) return Balance(fms);
    if (isBuildingAirflowTest(fms)) return BldgFlow(fms);
    if (isPressurizationTest(fms)) return BldgPres(fms);
    signals_check(fms);
    // Only a transient run starts from a snapshot: a steady-only run writes its results in
    // the steady initialisation alone.
    if (!startsFromRestart(fms) || fms->steadyOnly || sim_init_restart(fms) != 0) sim_init(fms, fms->steadyOnly);
    signals_check(fms);
    LOG(fms, "%8d calls to FillAf()\n", fms->nFillAf);
    LOG(fms, "%8d calls to luf_sky_s()\n", fms->nLufSkyS);
    LOG(fms, "%8d calls to sa_pcg()\n", fms->nSaPcg);
    LOG(fms, "%8d sa_pcg() iterations\n", fms->nSaPcgIt);
    if (fms->steadyOnly) return;
    LOG(fms, "\nSolving mass transport system with %s solver \n\n", transportSolverName(fms));
    if (usesShortTimeSteps(fms)) STSinit(fms);
    resultsFiles_openForTime(fms);
    if (usesVariableSteps(fms))
        sim_loop_cvode(fms, !fms->cosim);
    else if (isCyclicRun(fms))
        drive_sim_loop_cyclic(fms);
    else
        sim_loop_init(fms, !fms->cosim);
}

// A run that cannot go on without being a failure: release what it holds and close the log.
static int abandonRun(FlowmirState* fms)
{
    releaseRunMemory(fms);
    fms->logFcn = nullptr;
    closeLogFile(&fms->logFile);
    return 1;
}

extern "C" int flowmir(FlowmirState* fms)
{
    if (!fms) return -1;
    fms->msBlock = alc_eci(fms, 32000, "ms-block");
    fms->mbBlock = alc_eci(fms, 8000, "mb-block");

    pathmerge(fms, fms->projectPath, sizeof fms->projectPath, fms->_pdrive, fms->_pdir, fms->_prjname,
              fms->_pext);
    if (prj_read(fms, fms->projectPath) != 0 || prj_apply_changes(fms) != 0) return abandonRun(fms);
    signals_check(fms);
    bridge_ProjectRead(fms);

    setClock(fms);
    fms->listLevel = fms->listSetting;
    // Assembly points components at the value files' columns: the files are open before it.
    if (ctrl_NeedCvfDvf(fms, 3)) CVF_init_data(fms, fms->dayofy, fms->endDate, 1);
    if (ctrl_NeedCvfDvf(fms, 4)) DVF_init_data(fms, fms->dayofy, fms->endDate);
    sim_data(fms);
    CVF_init_controls(fms);
    DVF_init_controls(fms);

    adjustSpecialRun(fms);
    if (fms->cosim && !cosim_steppable(fms)) return abandonRun(fms);
    if (fms->cosim || fms->fmuOut) setup_cosim_lists(fms);
    if (fms->cosim) cosim_projectDataReady(fms);
    if (fms->fmuOut) fmu_export_collect(fms);
    if (fms->bridge.state > 1) {
        bridge_CreatePathList(fms);
        bridge_SendInfoMessages(fms);
    }
    if (fms->describe) describe_network(fms);

    prj_read_free_comp_lists(fms);
    fre_ec(fms, fms->mbBlock, "mb-block");
    fms->mbBlock = nullptr;
    MemNet(fms, "Read PRJ ");

    logCounts(fms, fms->nafnd, fms->nafpt);
    if (fms->nafnd + fms->nafpt < 2) {
        error(fms, ERROR, __FILE__, __LINE__, " Nothing to simulate", "");
        return abandonRun(fms);
    }

    mat_init(fms);
    MemNet(fms, "Arrays");

    boundaryFiles_first(fms);
    if (fms->check) {
        readAllBoundaryData(fms);
        cpl_check_case(fms);
    }
    if (fms->inputTest) {
        // An export that wrote nothing is a failure, whatever the input test found.
        bool exported = !fms->fmuOut || fmu_export_write(fms);
        error(fms, NOTE, __FILE__, __LINE__, "Input test completed", "");
        finish(fms, check_status(fms, exported ? 0 : 2));
    }

    // The short-time-step method only steps in time: steady concentrations would never move.
    if (isSteadyContaminants(fms) && fms->nctm > 0 && usesShortTimeSteps(fms))
        error(fms, FATAL, __FILE__, __LINE__, "Steady contaminant simulation requires the implicit transport solver",
              "");

    setSchedulesAndControls(fms, fms->stepEndTime, 0);
    if (fms->cfdMode > 0) getcpl(fms);
    // A results file whose switch is off is deleted when the run completes, so that no stale
    // results of an earlier run remain.
    resultsFiles_open(fms);
    extremesInit(fms);
    MemNet(fms, "Start");
    dispatch(fms);
    if (fms->cosim) return 0;
    return SimEnd(fms, fms->steadyOnly);
}
