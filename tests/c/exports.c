/* A host's look at the shared library: every function the engine documents with its argument
   list is found by its plain name, in the library itself (not in a library it loads), and the
   reporting function named like glibc's error(3) is left to the C library.

       test_c_exports LIBRARY */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* The names as the engine's documentation gives them, by subsystem. Not here: error (kept
   inside, see below) and errorFcn, model and eq, which are a callback member, a filter element's
   model function and an equation number, not functions of the library. */
static const char* const documented[] = {
    /* Entry points and run sequence */
    "SetupSimulation", "fmiSetupSimulation", "flowmir", "SimEnd", "finish", "initFlowmirState",
    "initCommonState", "initCFDState", "DlgStat",
    /* Simulation clock and time-step loop */
    "sim_init", "sim_init_restart", "sim_loop_init", "sim_loop_start", "sim_loop_done",
    "drive_sim_loop_cyclic", "rolloverNewSimDate", "setSchedulesAndControls", "timeElapsed",
    "airNodeDensitiesHaveConverged", "noteMaxAirNodeConcs", "extremesInit", "extremesCalc",
    "writeSummaries_dayEnd", "writeSummaries_simEnd", "simInterrupt_checkInterrupt",
    "simInterrupt_writeInstructions",
    /* Restart files */
    "set_urst_init", "set_urst_open", "writeRst_stepTime", "rstget", "set_urst_close",
    /* Error reporting, log files and traps */
    "errorf", "errorMinimal", "errorToGui", "getLastError", "setErrorTraps", "_matherr",
    "openLogFile", "closeLogFile", "getXLogFileName", "printToLog", "printToLogAndFlush", "lognote",
    "cputime",
    /* Text stream reader, field parsers, dates and times */
    "nxtopen", "nxtclose", "nxtrewind", "nxtseek", "nxttell", "nxtwrd", "longcon", "intcon",
    "shortcon", "dblcon", "fltcon", "datecon", "datxcon", "timecon", "datestr", "datxstr",
    "timestr", "skip_data", "same_data", "same_line", "FileNameFix", "lin_search", "streql",
    "strcpys",
    /* Tracked memory blocks */
    "alc_e", "fre_e", "alc_v", "fre_v", "alc_mc", "fre_mc", "alc_mr", "fre_mr", "alc_mvc",
    "fre_mvc", "alc_ac", "fre_ac", "alc_eci", "alc_ec", "fre_ec", "MemNet", "MemList",
    /* Paths, file copy and console input */
    "pathsplit", "pathmerge", "convertDirChars", "setDirChar", "getDirChar", "fileCopy", "openFile",
    "Getstr", "Pause", "getkey_nowait", "getkey_wait", "noyes_console", "noyes_gui",
    /* Project file layout, header and run control */
    "prj_read", "prj_read_free_comp_lists", "prj_read_free_element_lists",
    /* Network assembly and validation */
    "sim_data",
    /* Equation numbering, matrix profiles and reordering */
    "mat_init", "af_mat_set", "af_mat_fre", "acolset", "ija_minset_count", "ija_minset", "ija_prfl",
    "ija_optord", "ija_reorder", "gpskca", "sa_find", "sa_mlt_xaab", "sa_mlt_xasb", "sa_mlt_xatb",
    "sa_show", "sa_dump", "max0", "min0",
    /* Airflow elements */
    "afelmt_read", "setNmDrv", "ffdwc", "solveCubic", "ffdwc_w", "setLamCoef", "afe_plr", "afe_fcn",
    "afe_qcn", "afe_bdq", "afe_bdf", "afe_jwa", "afe_qfr", "afe_dor", "afe_pl2", "afe_cmf", "afe_cvf",
    "afe_fan", "afe_dwc", "afe_jlk", "afe_trm", "afe_ahs", "afe_ahr", "afe_aho", "afe_ahx", "afe_fsp",
    "afe_qsp", "afe_psf", "afe_psq",
    /* Stack and wind pressures */
    "calc_sP", "calc_wP", "findPgage", "wind_read", "wp_ccspl", "wp_htrig", "PsyRhoAirFnPbTdbW",
    /* Airflow network solution */
    "FillAf", "SolveAfstr", "SolveAfsur", "SolveAfnvn", "init_Af", "solve_slae", "sky_alc",
    "sky_fre", "fill_sky_s", "fill_sky_n", "luf_sky_s", "luf_sky_n", "lus_sky_s", "sky_dump",
    "luf_ge", "lus_ge", "ge_dump", "daxpy0", "daypx1", "ddot0", "dsqr1", "dxy1", "gaussp",
    "poly_fit", "poly_zero", "round_to_digits", "value_cmp", "ptr_xchg",
    /* Cubic-spline elements */
    "CSFinit", "CSFintrp", "CSFchk",
    /* Duct sequencing */
    "LinkSeq", "LinkTSim",
    /* Species, sources and sinks, and kinetic reactions */
    "findPolMassRates_cse_implicit", "sumCseGenRemoveMass", "cse_ccf", "cse_prs", "cse_cut",
    "cse_eds", "cse_bls", "cse_brs", "cse_dvs", "cse_drs", "cse_dvr", "cse_plm", "cse_pkm", "cse_sxd",
    "cse_dxd",
    /* Mass-fraction system and implicit solution */
    "mf_mem_set", "mf_mem_fre", "init_Mfn", "init_Mft", "solve_Mfn", "solve_Mft",
    "formXportEqns_steadyState", "findPolMassRates", "sasn_prepMat", "sasn_solve", "filter_sim",
    /* Short-time-step method and one-dimensional zones and ducts */
    "STSinit", "solve_STS", "findPolMassRates_cse_sts", "fre_1DCD",
    /* Variable-step transport integration */
    "sim_loop_cvode", "cvodeIsExcluded", "getNodeSpeciesMasses", "setNodeConcs_fromSpeciesMasses",
    "adjustNodeSpeciesMassDerivs", "fmcv_jacIntfc_configure", "fmcv_jacIntfc_setJacFcn",
    "fmcv_jacIntfc_pushToCvode", "fmcv_jacIntfc_getJacEvalCt", "fmcv_jacIntfc_free",
    /* Filters */
    "filter_get_eff", "sum_filter_compute",
    /* Schedules and control network */
    "dschd_read", "wschd_read", "ctrl_read", "ctrl_link", "wkScheds_seek", "wkScheds_eval",
    "sch_val", "ctrl_sim", "ctrl_NeedCvfDvf", "haveCtrlNode_byType", "haveCtrlNode_usesListTime",
    "setZoneOcc",
    /* Control value files and control log */
    "CVF_init_data", "DVF_init_data", "CVF_init_controls", "DVF_init_controls", "vf_link",
    "CVF_get", "DVF_get", "set_ulogc_open", "set_ulogc_write", "set_ulogc_close",
    "readDayTime_bracket",
    /* Occupancy and exposure */
    "occ_loc", "exposure", "set_uexp_open", "writeExp_stepEnd", "writeExp_dayEnd",
    "writeExp_simEnd", "set_uexp_close",
    /* Weather file and bracketed time reading */
    "WTH_init", "WTH_get", "WTH_get_day_type", "WTH_close", "initBracket",
    /* Ambient contaminant file */
    "CTM_init", "CTM_get",
    /* Wind pressure and contaminant file */
    "EnvListsWpc_setup", "PLDlist", "EnvListsCsmCex_setup", "EnvLists_free", "WPC_init", "WPC_get",
    "WPC_close",
    /* Results file and step listings */
    "set_usim_open", "set_usim_close", "writeSim_stepTime", "writeSim_daySummary",
    "writeSim_daySummary_init", "set_uSTS_ResultFiles", "writeSTS_ResultFiles", "set_ubcex_open",
    "set_ubcex_close", "set_udcex_open", "set_udcex_close", "writeCex_stepEnd", "writeCex_simEnd",
    "set_usrf", "writeSrf_stepTime", "writeResults_stepEnd", "process_mf_results",
    "writeLog_extremes", "sum_ambient_compute",
    /* Summary files */
    "writeAch_stepEnd",
    /* Results database */
    "set_usql_open", "set_usql_close", "sqliteOpenDatabase", "sqliteAddTables",
    "sqliteCreatePreparedStatements", "sqliteCloseDatabase", "writeSql_stepTime",
    /* In-process co-simulation interface */
    "fmiDoCoSimStep", "fmiEndSimulation", "fmiAbandonSimulation", "setup_cosim_lists", "free_cosim_lists",
    /* Bridge socket protocol */
    "bridge_ConnectToServer", "bridge_CreatePathList", "bridge_SendInfoMessages",
    "bridge_CheckForMessages", "bridge_SendFmError", "bridge_SendFmSimEnd", "bridge_FreeBuffers",
    "bridge_ReadAll",
    /* Building airflow and pressurization tests */
    "BldgFlow", "BldgPres",
    /* Duct balancing */
    "Balance",
    /* CFD coupling */
    "getcpl", "cplloop", "comctm", "innimbal_loc", "inctmctm", "decpl", "setCmon", "flow",
    /* CFD solver */
    "storeflow", "storectm", "avePHI",
    /* CFD case file and reports */
    "input",
};

/* The file a symbol was found in, or "" when it was not found. */
static const char* home(void* lib, const char* name)
{
    Dl_info info;
    void* p = dlsym(lib, name);
    if (!p || !dladdr(p, &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: test_c_exports LIBRARY\n");
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    /* The library's own file name as the loader knows it. */
    const char* self = home(lib, "SetupSimulation");
    if (!*self) {
        fprintf(stderr, "SetupSimulation not found\n");
        return 1;
    }
    int n = (int)(sizeof documented / sizeof documented[0]), missing = 0;
    for (int i = 0; i < n; i++) {
        if (strcmp(home(lib, documented[i]), self) != 0) {
            printf("not exported: %s\n", documented[i]);
            missing++;
        }
    }
    /* error stays inside: exported, it would replace glibc's error(3) in the host's process. */
    int errorOurs = strcmp(home(lib, "error"), self) == 0;
    if (errorOurs) printf("error is exported and would shadow the C library's error(3)\n");
    printf("%d of %d documented functions exported\n", n - missing, n);
    dlclose(lib);
    return missing || errorOurs ? 1 : 0;
}
