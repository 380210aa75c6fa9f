// flowmir: run one project in batch.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flowmir/flowmir.h"

// Usage text, printed to standard output for --help and otherwise appended to every argument error
// on standard error.
static const char* usage =
    "usage: flowmir [options] PROJECT\n"
    "Simulates the airflow and contaminant transport of a building project (.prj; the\n"
    "extension may be left out). Results and the log (PROJECT.xlog) are written beside it.\n"
    "\n"
    "options:\n"
    "  -t, --input-test       read and check the input, then stop\n"
    "      --check            input test that also reports, as PATH:LINE:FIELD: kind: message\n"
    "                         on standard output, values left over on a line, octal integers,\n"
    "                         section counts that do not match, results switches that are not\n"
    "                         written and every error; exit status 2 when anything is found\n"
    "      --describe         read and assemble the network, write it to standard output as\n"
    "                         JSON (levels, zones, paths with their ends, junctions, ducts,\n"
    "                         terminals, species, elements, control nodes), then stop\n"
    "      --describe-format  write the kinds the engine reads to standard output as JSON\n"
    "                         (per family: code, keyword, flags, the values in file order\n"
    "                         with their units, the fields --set may name), then stop;\n"
    "                         no project needed\n"
    "      --filter-loading   also write PROJECT.fll: at every listing time the mass (kg)\n"
    "                         each filter has captured of each species it acts on, and its\n"
    "                         efficiency where that follows its loading\n"
    "      --fmu OUT.fmu      read and check the project, then write it as an FMI 2.0\n"
    "                         co-simulation unit (FMU) without running it\n"
    "      --set CHANGE       change the project as read, before the network is assembled;\n"
    "                         repeatable. CHANGE is one of (N a week schedule, 0 none):\n"
    "                           element:NAME.lam|turb|expt|flow|scale=X\n"
    "                           zone:NAME.T|volume=X, zone:NAME.schedule=N\n"
    "                           zone:NAME.T=follow (the air entering it), zone:NAME.UA=W_K,\n"
    "                           zone:NAME.Tsurround=K\n"
    "                           path:NR.mult=X, path:NR.schedule=N, path:NR.element=NAME\n"
    "                           source:NR.mult=X, source:NR.schedule=N\n"
    "                           sourceElement:NAME.rate|scale=X\n"
    "                           filter:NAME.efficiency=X, filter:NAME.efficiency.SPECIES=X\n"
    "                           system:NAME.outdoorAir=X (fraction), system:NAME.\n"
    "                             minOutdoorAir|supply|return=KG_S\n"
    "                           weather=FILE, contaminants=FILE\n"
    "                           ambient:T|P|windSpeed|windDirection=X (K, Pa, m/s, deg)\n"
    "                         a NAME with * or ? applies the change to every match\n"
    "  -q, --quiet            no progress text on standard error\n"
    "  -p, --pause            wait for a key before the transient simulation starts, and\n"
    "                         after a failure before closing (on a terminal a failed run\n"
    "                         otherwise ends at once)\n"
    "  -b, --bridge HOST:PORT run as a client of a co-simulation server\n"
    "      --solver auto|skyline|sparse\n"
    "                         factorisation of the airflow and transport equations when the\n"
    "                         project asks for the skyline method: the one needing fewer\n"
    "                         operations (auto, the default), the skyline, or a sparse\n"
    "                         factorisation (LDLT of the airflow, LU of the transport; ldlt\n"
    "                         is another name for it)\n"
    "      --start previous|linear|quadratic\n"
    "                         starting pressures of each step's airflow solution in a\n"
    "                         transient run: the last step's solution (previous, the\n"
    "                         default), or a line through the last two or a parabola\n"
    "                         through the last three steps' solutions: fewer Newton\n"
    "                         iterations where conditions change smoothly, results within\n"
    "                         the run control's convergence tolerances of the default's\n"
    "      --                 the next word is the project, even one beginning with \"-\"\n"
    "  -h, --help             show this text\n"
    "      --version          show the engine version\n"
    "\n"
    "exit status: 0 success or input test completed, 1 stopped by the user,\n"
    "             2 any failure (fatal error, unreadable input, results not written,\n"
    "             no log file), 128+N stopped by signal N\n";

// The start named by a --start value, or -1.
static int airflowStart(const char* name)
{
    // Names match exactly and case-sensitively; the caller treats any negative result as a
    // rejected value.
    if (!strcmp(name, "previous")) return FLOWMIR_START_PREVIOUS;
    if (!strcmp(name, "linear")) return FLOWMIR_START_LINEAR;
    if (!strcmp(name, "quadratic")) return FLOWMIR_START_QUADRATIC;
    return -1;
}

// The factorisation named by a --solver value, or -1.
static int factorisation(const char* name)
{
    if (!strcmp(name, "auto")) return FLOWMIR_FACTOR_AUTO;
    if (!strcmp(name, "skyline")) return FLOWMIR_FACTOR_SKYLINE;
    // Two spellings give the same factorisation, so "--solver ldlt" and "--solver sparse" behave
    // the same.
    if (!strcmp(name, "ldlt") || !strcmp(name, "sparse")) return FLOWMIR_FACTOR_LDLT;
    return -1;
}

// Arguments are parsed and checked completely before any engine state exists, so every early
// return with status 2 needs no cleanup; only then are the options handed to the state and the
// project run.
int main(int argc, char** argv)
{
    // Defaults agree with the usage text: auto factorisation and starting from the previous step's
    // pressures.
    int inputTest = 0, check = 0, describe = 0, filterLoading = 0, quiet = 0, pause = 0, factor = FLOWMIR_FACTOR_AUTO,
        start = FLOWMIR_START_PREVIOUS;
    const char* bridge = nullptr;
    const char* project = nullptr;
    const char* fmu = nullptr;
    std::vector<const char*> changes;
    bool optionsEnd = false;
    // One pass from left to right; a repeated scalar option keeps its last value (for example
    // "--solver skyline --solver auto" gives auto), while each --set adds another change.
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // Once "--" is seen, no further word is tested as an option, so "-- -x" runs the project
        // "-x".
        if (optionsEnd) {
            // After "--" every word is the project, a name beginning with "-" too.
            if (project) {
                fprintf(stderr, "flowmir: one project at a time\n%s", usage);
                return 2;
            }
            project = a;
        } else if (!strcmp(a, "--")) {
            optionsEnd = true;
        } else if (!strcmp(a, "-t") || !strcmp(a, "--input-test")) {
            inputTest = 1;
        } else if (!strcmp(a, "--check")) {
            check = 1;
        } else if (!strcmp(a, "--describe-format")) {
            // Returns at once, so options after it are never read and those before it have no
            // effect; no project is required.
            return flowmirDescribeFormat() == 0 ? 0 : 2;
        } else if (!strcmp(a, "--describe")) {
            describe = 1;
        } else if (!strcmp(a, "--filter-loading")) {
            filterLoading = 1;
        } else if (!strcmp(a, "--fmu") || !strncmp(a, "--fmu=", 6)) {
            // "--fmu" has five characters, so a[5] is '=' only in the "--fmu=OUT" form. The
            // separate form takes the next word even if it begins with "-". A missing word yields
            // "", which the next check rejects.
            fmu = a[5] == '=' ? a + 6 : i + 1 < argc ? argv[++i] : "";
            if (!*fmu) {
                fprintf(stderr, "flowmir: --fmu needs the FMU's file name\n%s", usage);
                return 2;
            }
        } else if (!strcmp(a, "--set")) {
            // Checked before consuming the next word, so a trailing --set cannot read past argv.
            if (i + 1 >= argc) {
                fprintf(stderr, "flowmir: --set needs a change\n%s", usage);
                return 2;
            }
            // Pointers into argv stay valid for the whole of main, so only the pointers are
            // stored.
            changes.push_back(argv[++i]);
        } else if (!strncmp(a, "--set=", 6)) {
            changes.push_back(a + 6);
        } else if (!strcmp(a, "-q") || !strcmp(a, "--quiet")) {
            quiet = 1;
        } else if (!strcmp(a, "-p") || !strcmp(a, "--pause")) {
            pause = 1;
        } else if (!strcmp(a, "-b") || !strcmp(a, "--bridge")) {
            if (i + 1 >= argc) {
                fprintf(stderr, "flowmir: %s needs HOST:PORT\n%s", a, usage);
                return 2;
            }
            // An empty HOST:PORT given this way or as "--bridge=" is rejected after the loop.
            bridge = argv[++i];
        } else if (!strncmp(a, "--bridge=", 9)) {
            bridge = a + 9;
        } else if (!strcmp(a, "--solver") || !strncmp(a, "--solver=", 9)) {
            // "--solver" has eight characters, so a[8] is either '=' or the terminator. A missing
            // value becomes "", which factorisation rejects, so the message quotes an empty name.
            const char* name = a[8] == '=' ? a + 9 : i + 1 < argc ? argv[++i] : "";
            factor = factorisation(name);
            if (factor < 0) {
                fprintf(stderr, "flowmir: --solver takes auto, skyline or sparse, not \"%s\"\n%s", name, usage);
                return 2;
            }
        } else if (!strcmp(a, "--start") || !strncmp(a, "--start=", 8)) {
            // Same scheme as --solver, with the seven-character "--start" tested at a[7].
            const char* name = a[7] == '=' ? a + 8 : i + 1 < argc ? argv[++i] : "";
            start = airflowStart(name);
            if (start < 0) {
                fprintf(stderr, "flowmir: --start takes previous, linear or quadratic, not \"%s\"\n%s", name,
                        usage);
                return 2;
            }
        } else if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            // Help is the only usage output that goes to standard output and exits with 0.
            fputs(usage, stdout);
            return 0;
        } else if (!strcmp(a, "--version")) {
            printf("flowmir %s\n", FLOWMIR_VERSION);
            // A lone "-" has a[1] == '\0', so it skips this branch and is taken as a project name.
            return 0;
        } else if (a[0] == '-' && a[1] != '\0') {
            // A project whose name begins with "-" reads as an option: say how to give it.
            std::string asProject = a;
            // Adds ".prj" unless the word already ends with it: "-run" becomes "-run.prj", and
            // "-x", being shorter than four characters, becomes "-x.prj". This only chooses the
            // error message; nothing is run.
            if (asProject.size() < 4 || asProject.compare(asProject.size() - 4, 4, ".prj") != 0) asProject += ".prj";
            // F_OK checks only that the file exists, not whether it can be read.
            if (access(asProject.c_str(), F_OK) == 0)
                fprintf(stderr, "flowmir: unknown option %s; to run the project of that name, write -- before it\n%s",
                        a, usage);
            else
                fprintf(stderr, "flowmir: unknown option %s\n%s", a, usage);
            // An unknown option always stops the run, even when a project of that name exists.
            return 2;
        } else if (!project) {
            project = a;
        } else {
            fprintf(stderr, "flowmir: one project at a time\n%s", usage);
            return 2;
        }
    }
    // Without a project the usage alone goes to standard error, with status 2.
    if (!project) {
        fputs(usage, stderr);
        return 2;
    }
    // An empty address would quietly run without the server.
    if (bridge && !*bridge) {
        fprintf(stderr, "flowmir: --bridge needs HOST:PORT\n%s", usage);
        return 2;
    }

    FlowmirState* fms = flowmirNewState();
    // If the state cannot be created, the program exits with 2 and prints no message.
    if (!fms) return 2;
    // Input test, quiet, pause, factorisation and start are always set. Check, describe, filter
    // loading and FMU export are set only when given, so otherwise the state keeps its own
    // defaults.
    flowmirSetInputTest(fms, inputTest);
    if (check) flowmirSetCheck(fms, 1);
    if (describe) flowmirSetDescribe(fms, 1);
    if (filterLoading) flowmirSetFilterLoading(fms, 1);
    if (fmu) flowmirSetFmuExport(fms, fmu);
    // When no --set was given, data() may be null; the count passed is then 0.
    flowmirSetChanges(fms, changes.data(), (int)changes.size());
    flowmirSetQuiet(fms, quiet);
    flowmirSetPauseAtStart(fms, pause);
    flowmirSetFactorisation(fms, factor);
    flowmirSetAirflowStart(fms, start);
    // Every setter above runs before this call, so the changes and options are in place when the
    // project is read.
    int rc = SetupSimulation(fms, project, 0, "", bridge);
    flowmirFreeState(fms);
    // The state is freed whatever the run returned, and the exit status is 0 for a zero result and
    // 2 for any other.
    return rc == 0 ? 0 : 2;
}
