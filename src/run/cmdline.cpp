#include "run/cmdline.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "run/model_test.h"
#include "run/named_options.h"
#include "run/settings.h"
#include "util/errors.h"
#include "util/output_files.h"
#include "util/parallel.h"
#include "util/progress.h"
#include "util/staged_files.h"
#include "util/version.h"

namespace zandel {

namespace {

constexpr const char* productname = "VELDRIX";
constexpr int maxfailedtrials = 11;  // typed names tried before a file prompt gives up

// Copies value into a name array, cut to the array's size (callers check lengths that matter).
void setname(char* name, const char* value) {
    const std::size_t length = std::min(std::strlen(value), static_cast<std::size_t>(FILENAMELENGTH - 1));
    std::memmove(name, value, length);
    name[length] = '\0';
}

// The stop for any name that does not fit into a file-name array.
[[noreturn]] void filenametoolong() {
    std::fprintf(messagestream(), "Unable to proceed (filename too long)\n");
    std::fprintf(messagestream(), "You may want to recompile with FILENAMELENGTH>%d\n\n\n", FILENAMELENGTH);
    endprogram(1);
}

// An option matches every argument that begins with its text; trailing characters are ignored.
bool beginswith(const char* arg, const char* option) {
    return std::strncmp(arg, option, std::strlen(option)) == 0;
}

// The word following "-prefix=" as the scanner's "%s" sees it: leading blanks skipped, up to the
// next blank. Empty when nothing follows.
std::string prefixword(const char* arg) {
    const char* p = arg + std::strlen("-prefix=");
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* end = p;
    while (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) ++end;
    return std::string(p, end);
}

// Reads an integer directly after the given option text as "%d" does (leading blanks, an optional
// sign, digits; trailing characters ignored). A value outside the range of int is not accepted.
bool integerafter(const char* arg, const char* option, int& value) {
    if (!beginswith(arg, option)) return false;
    const char* p = arg + std::strlen(option);
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// An argument as a shell would need it typed: in single quotes when it holds anything but
// letters, digits and the characters of options, names and lists.
std::string shellword(const std::string& arg) {
    const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789-_=.,/+:%@") == std::string::npos;
    if (plain) return arg;
    std::string quoted = "'";
    for (char c : arg) {
        if (c == '\'') quoted.append("'\\''");
        else quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

// Takes a file argument: the first is the alignment, the second the user tree file.
// Returns false for any further one.
bool takefilename(const char* arg) {
    const bool alignment = infilearg == 0;
    if (!alignment && intreearg != 0) return false;
    if (std::strlen(arg) >= static_cast<std::size_t>(FILENAMELENGTH)) filenametoolong();
    char* name = alignment ? infilename : intreename;
    setname(name, arg);
    if (setprefix_optn < prefixsource::option) {
        setname(fileprefixname, arg);
        setprefix_optn = alignment ? prefixsource::alignment : prefixsource::usertrees;
    }
    std::printf("%s: %s\n", alignment ? "Input file" : "Usertree file", name);
    (alignment ? infilearg : intreearg) = 1;
    return true;
}

// -qplimit=N: quartet puzzling for up to N sequences, N from 257 (the default) to maxqplimit.
void takeqplimit(const char* arg) {
    const std::string range = "a number of sequences from " + std::to_string(defaultqplimit) + " to " +
                              std::to_string(maxqplimit) + ", as in -qplimit=500";
    const char* value = arg + std::strlen("-qplimit");
    if (*value != '=') optionerror("-qplimit", "needs " + range);
    value++;
    char* end = nullptr;
    errno = 0;
    const long n = std::isdigit(static_cast<unsigned char>(*value)) ? std::strtol(value, &end, 10) : -1;
    if (n < defaultqplimit || n > maxqplimit || errno == ERANGE || *end != '\0')
        optionerror("-qplimit", std::string("'") + value + "' is not " + range);
    qplimit = static_cast<int>(n);
}

// -threads=N: a whole number from 1; more threads than maxthreads would only cost memory. A
// count that is not one stops the run rather than leaving it on another number of threads.
void takethreads(const char* arg) {
    const char* value = arg + std::strlen("-threads=");
    char* end = nullptr;
    errno = 0;
    const long n = std::isdigit(static_cast<unsigned char>(*value)) ? std::strtol(value, &end, 10) : 0;
    if (n < 1 || *end != '\0')
        optionerror(arg, "allowed values: a whole number from 1 (more than " + std::to_string(maxthreads) +
                             " are taken as " + std::to_string(maxthreads) + ")");
    Numthreads = errno == ERANGE || n > maxthreads ? maxthreads : static_cast<int>(n);
}

// Tries one option argument against every pattern in order; later assignments win.
bool applyoption(const char* arg, const char* progname) {
    if (takenamedoption(arg)) return true;
    if (std::strcmp(arg, "--help") == 0) printusage(progname);
    if (std::strcmp(arg, "-threads") == 0 || std::strcmp(arg, "-threads=") == 0)
        optionerror("-threads", "needs a value, as in -threads=4");
    if (beginswith(arg, "-threads=")) {
        takethreads(arg);
        return true;
    }
    bool recognised = false;
    auto option = [&](const char* text) {
        const bool hit = beginswith(arg, text);
        recognised = recognised || hit;
        return hit;
    };

    if (beginswith(arg, "-prefix=")) {
        const std::string word = prefixword(arg);
        if (!word.empty()) {
            if (word.size() >= static_cast<std::size_t>(FILENAMELENGTH)) filenametoolong();
            setname(fileprefixname, word.c_str());
            std::printf("PREFIX set to = \"%s\"\n", fileprefixname);
            setprefix_optn = prefixsource::option;
            recognised = true;
        }
    }
    if (option("-wqlb")) { savequartlh_optn = 1; saveqlhbin_optn = 1; }
    if (option("-wqla")) { saveqlhbin_optn = 0; savequartlh_optn = 1; }
    if (option("-wqf")) savequart_optn = 1;
    if (option("-rqf")) readquart_optn = 1;
    if (option("-wsnex")) { savenexus_optn = 1; savenexusptsplits_optn = 1; }
    if (option("-witnex")) { savenexus_optn = 1; savenexusptorder_optn = 1; }
    if (option("-wallnex")) { savenexus_optn = 1; savenexusptorder_optn = 1; savenexusptsplits_optn = 1; }
    if (option("-nexsep")) { savenexusjoin_optn = 0; savenexus_optn = 1; }
    if (option("-nexjoin")) { savenexusjoin_optn = 1; savenexus_optn = 1; }
    if (option("-nexus")) { savenexusjoin_optn = 1; savenexus_optn = 1; }
    if (option("-bestq")) usebestq_optn = 1;
    if (option("-quartml")) { quartcrit_optn = 0; approxqp_optn = 1; }
    if (option("-quartmlapprox")) { quartcrit_optn = 0; approxqp_optn = 1; }
    if (option("-quartmlexact")) { approxqp_optn = 0; quartcrit_optn = 1; }
    if (option("-quartmp")) { approxqp_optn = 0; quartcrit_optn = 2; }
    if (option("-quartme")) { approxqp_optn = 0; quartcrit_optn = 3; }
    if (option("-quartNJ")) { approxqp_optn = 0; quartcrit_optn = 4; }
    if (option("-printrmat")) printrmatr_optn = 1;
    if (option("-hhh")) printusagehhh(progname);
    if (option("-sub50")) conssub50_optn = 1;
    if (option("-consmrel")) conssub50_optn = 1;
    if (option("-achim")) { readquart_optn = 1; dotreelh_optn = 0; fixedorder_optn = 1; }
    if (option("-wsl")) savesitelh_optn = 1;
    if (option("-wsr")) savesiterate_optn = 1;
    if (option("-svg")) savesvg_optn = 1;
    if (option("-json")) savejson_optn = 1;
    if (option("-nwk")) saveplaintrees_optn = 1;
    if (option("-relaxed")) relaxed_optn = 1;
    if (beginswith(arg, "-modeltest")) {
        if (std::strcmp(arg, "-modeltest") == 0) modeltest_optn = modeltestmode::only;
        else if (std::strcmp(arg, "-modeltest=continue") == 0) modeltest_optn = modeltestmode::continuing;
        else optionerror(arg, "allowed: -modeltest, or -modeltest=continue to go on with the best model by BIC");
        recognised = true;
    }

    // A version request ends the scan; the remaining patterns only see other arguments.
    if (beginswith(arg, "-V") || beginswith(arg, "-version") || beginswith(arg, "--version"))
        printversion(progname);

    if (option("-h")) printusage(progname);
    int seed = 0;
    if (integerafter(arg, "-randseed", seed)) { randseed = seed; recognised = true; }
    if (integerafter(arg, "-randseed=", seed)) { randseed = seed; recognised = true; }
    if (beginswith(arg, "-qplimit")) {
        recognised = true;
        takeqplimit(arg);
    }
    if (option("-consensus")) consensus_optn = 1;
    if (option("-usebranch")) usebranch_optn = 1;
    if (option("-rssm")) { readquart_optn = 1; readsubset_optn = 1; }
    if (option("-qsupport")) qsupport_optn = 1;
    if (option("-notreetest")) dotreetest_optn = 0;
    if (option("-notreelh")) dotreelh_optn = 0;
    return recognised;
}

// Every output file is created in the folder of the prefix: a folder that does not exist would
// only lead to a file-name prompt, so it is named at once.
void checkprefixfolder() {
    const std::string prefix = fileprefixname;
    const std::size_t slash = prefix.rfind('/');
    if (slash == std::string::npos) return;
    const std::string folder = slash == 0 ? "/" : prefix.substr(0, slash);
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        unabletoproceed("the folder '" + folder + "' of the prefix '" + prefix + "' does not exist");
}

// Writes "<prefix>.<extension>" into name; a result that does not fit stops the run.
void derivename(char* name, const char* extension) {
    const std::size_t prefixlength = std::strlen(fileprefixname);
    const std::size_t extensionlength = std::strlen(extension);
    if (prefixlength + 1 + extensionlength >= static_cast<std::size_t>(FILENAMELENGTH)) filenametoolong();
    std::memcpy(name, fileprefixname, prefixlength);
    name[prefixlength] = '.';
    std::memcpy(name + prefixlength + 1, extension, extensionlength + 1);
}

// Opens name in mode; on failure returns null with the system's reason in error. A directory
// opens on some systems but cannot be read as a file, so it is refused for reading too. Output
// files are written under temporary names until the run is complete (util/staged_files.h), and
// a file this run writes is read from its temporary.
FILE* openfile(const char* name, const char* mode, int& error) {
    errno = 0;
    FILE* fp = mode[0] == 'r' ? std::fopen(currentname(name).c_str(), mode) : openstaged(name, mode);
    error = errno;
    struct stat status {};
    if (fp != nullptr && mode[0] == 'r' && fstat(fileno(fp), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(fp);
        fp = nullptr;
        error = EISDIR;
    }
    if (fp != nullptr && mode[0] != 'r') rememberoutputname(fp, name);
    return fp;
}

// Shared body of the three file openers.
int openwithprompt(FILE** fp, char* name, const char* descr, const char* mode) {
    const bool reading = mode[0] == 'r';
    int error = 0;
    *fp = openfile(name, mode, error);
    if (*fp != nullptr) return 0;

    // A run without the menu reads nothing from standard input: no name can be typed.
    if (batch_optn)
        unabletoproceed(std::string("cannot open the ") + descr + " file '" + name + "': " +
                        std::strerror(error != 0 ? error : ENOENT));
    std::printf("\n\n\nPlease enter a file name for the %s: ", descr);
    std::fflush(stdout);
    int failures = 0;
    for (;;) {
        // Waiting for a name that can never come would only repeat the prompt.
        FILE* in = promptinput != nullptr ? promptinput : stdin;
        const int next = std::getc(in);
        if (next == EOF) unabletoproceed("end of input while waiting for an answer");
        std::ungetc(next, in);
        const std::string typed = mygets();
        // An empty line names no file and counts as a failure.
        error = ENOENT;
        if (!typed.empty()) *fp = openfile(typed.c_str(), mode, error);
        if (*fp != nullptr) {
            std::printf("\n");
            setname(name, typed.c_str());
            return 1;
        }
        if (++failures >= maxfailedtrials) {
            std::fprintf(messagestream(), "\n\n\nToo many trials - quitting ...\n");
            endprogram(1);
        }
        if (reading) {
            // A file that exists but cannot be read gets the reason, so the user knows what to fix.
            if (error == ENOENT || error == 0)
                std::printf("File '%s' not found, ", typed.c_str());
            else
                std::printf("File '%s' not found (%s), ", typed.c_str(), std::strerror(error));
            std::printf("please enter alternative name: ");
        } else {
            std::printf("File '%s' not created, ", typed.c_str());
            std::printf("please enter other name: ");
        }
        std::fflush(stdout);
    }
}

}  // namespace

void setdefaultfilenames() {
    setname(fileprefixname, "");
    setname(infilename, "infile");
    setname(intreename, "intree");
    setname(outfilename, "outfile");
    setname(outtreename, "outtree");
    setname(outdistname, "outdist");
    setname(outlmname, "outlm.eps");
    setname(outlmsvgname, "outlm.svg");
    setname(outtreesvgname, "outtree.svg");
    setname(outjsonname, "outfile.json");
    setname(outnwkname, "outtree.nwk");
    setname(outclocknwkname, "outtree.clock.nwk");
    setname(outmodeltestname, "outmodeltest");
    setname(outqlistname, "outqlist");
    setname(outallquartname, "outallquart");
    setname(outallquartlhname, "outallquartlh");
    setname(outsitelhname, "outsitelh");
    setname(outsiteratename, "outsiterate");
    setname(insubsetmatrname, "insubsetmatr");
    setname(outpstepname, "outpstep");
    setname(outptordername, "outptorder");
    setname(nexallname, "outall.nex");
    setname(nexptordername, "outptorder.nex");
    setname(nexptsplitsname, "outptsplits.nex");
    setname(outnamesname, "outnames");
    setname(outlockname, "outlock");
}

void scancmdline(int argc, char** argv) {
    // The scan runs once per run; starting the once-only counters here keeps it self-contained.
    infilearg = 0;
    intreearg = 0;
    forgetnamedoptions();
    const char* progname = argc > 0 ? argv[0] : "zandel";
    commandlinewords.assign(argv, argv + argc);
    commandlinetext = "zandel";
    for (int n = 1; n < argc; ++n) commandlinetext.append(" ").append(shellword(argv[n]));
    int firstunrecognised = 0;
    for (int n = 1; n < argc; ++n) {
        const char* arg = argv[n];
        const bool recognised = arg[0] == '-' ? applyoption(arg, progname) : takefilename(arg);
        if (!recognised) {
            std::fprintf(stderr, "WARNING: commandline parameter %d not recognized (\"%s\")\n", n, arg);
            if (firstunrecognised == 0) firstunrecognised = n;
        }
    }
    // A run without the menu must not go on with a setting that was mistyped.
    if (batch_optn && firstunrecognised != 0)
        optionerror(argv[firstunrecognised], "not a known option or file name; a -batch run stops (see -hhh)");
    if (setprefix_optn == prefixsource::option) checkprefixfolder();
    if (setprefix_optn != prefixsource::none) setfilenames(setprefix_optn, savenexusjoin_optn);
}

void silenceconsoleifquiet(int argc, char** argv) {
    for (int n = 1; n < argc; ++n) {
        if (std::strcmp(argv[n], "-quiet") != 0) continue;
        consoletostderr = true;
        progressoff = true;
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::fclose(stdout);
        return;
    }
}

void setfilenames(int prefixsource, int nexusjoin) {
    if (prefixsource == 1) setname(fileprefixname, infilename);
    if (prefixsource == 2) setname(fileprefixname, intreename);
    derivename(outfilename, "zandel");
    derivename(outtreename, "tree");
    derivename(outdistname, "dist");
    derivename(outlmname, "eps");
    derivename(outlmsvgname, "svg");
    derivename(outtreesvgname, "tree.svg");
    derivename(outjsonname, "json");
    derivename(outnwkname, "nwk");
    derivename(outclocknwkname, "clock.nwk");
    derivename(outmodeltestname, "modeltest");
    derivename(outqlistname, "qlist");
    derivename(outallquartname, "allquart");
    derivename(outallquartlhname, "allquartlh");
    derivename(outsitelhname, "sitelh");
    derivename(outsiteratename, "siterate");
    derivename(insubsetmatrname, "subsetmatr");
    derivename(outpstepname, "pstep");
    derivename(outptordername, "ptorder");
    derivename(nexallname, "nex");
    derivename(outnamesname, "names");
    derivename(nexptordername, nexusjoin ? "nex" : "ptorder.nex");
    derivename(nexptsplitsname, nexusjoin ? "nex" : "ptsplits.nex");
    derivename(outlockname, "lock");
    // A new output name also goes into the list of lockresultfiles (run/result_files.cpp).
}

void printusage(const char* progname) {
    std::fprintf(stderr, "\n\nUsage: %s [-h] [options] [ Infilename [ UserTreeFilename ] ]\n\n", progname);
    std::fprintf(stderr, "  -h               - print usage\n");
    std::fprintf(stderr, "  -prefix=XXX      - use 'XXX' as filename prefix instead of 'Infilename'\n");
    std::fprintf(stderr, "                     of 'Infilename' or 'UserTreeFilename'\n");
    std::fprintf(stderr, "  -consmrel        - perform consensus step below 50%% to first incongruence,\n");
    std::fprintf(stderr, "                     that is a 'relative mayority consensus' is built.\n");
    std::fprintf(stderr, "  -randseed<#> \n");
    std::fprintf(stderr, "  -randseed=<#>    - use <#> as random number seed, for debug purposes only\n");
    std::fprintf(stderr, "  Infilename       - Filename of multiple sequence alignment in PHYLIP format\n");
    std::fprintf(stderr, "  UserTreeFilename - Filename of the treefile in PHYLIP format\n");
    endprogram(1);
}

void printusagehhh(const char* progname) {
    std::fprintf(stderr, "\n\nUsage: %s [options] [ Infilename [ UserTreeFilename ] ]\n\n", progname);
    std::fprintf(stderr, "  -h               - print usage\n");
    std::fprintf(stderr, "  -prefix=XXX      - use 'XXX' as filename prefix instead of 'Infilename'\n");
    std::fprintf(stderr, "                     of 'Infilename' or 'UserTreeFilename'\n");
    std::fprintf(stderr, "  -consmrel\n");
    std::fprintf(stderr, "  -sub50           - perform consensus step below 50%% to first incongruence\n");
    std::fprintf(stderr, "  -randseed<#>  \n");
    std::fprintf(stderr, "  -randseed=<#>    - use <#> as random number seed, for debug purposes only\n");
    std::fprintf(stderr, "  -threads=<#>     - use <#> threads (default: all hardware threads)\n");
    std::fprintf(stderr, "  -wqf             - write quartet file to PREFIX.allquart\n");
    std::fprintf(stderr, "  -rqf             - read quartet file from PREFIX.allquart\n");
    std::fprintf(stderr, "  -wqlb            - write quart llhs to PREFIX.allquartlh (bin)  [non-parallel]\n");
    std::fprintf(stderr, "  -wqla            - write quart llhs to PREFIX.allquartlh (ASCII)[non-parallel]\n");
    std::fprintf(stderr, "  -wsl             - write site llhs to PREFIX.sitelh (PHILIP-like)\n");
    std::fprintf(stderr, "  -wsr             - write site rates to PREFIX.siterate (PHYLIP-like)\n");
    std::fprintf(stderr, "  -svg             - write likelihood mapping diagram also to PREFIX.svg\n");
    std::fprintf(stderr, "  -wsnex           - write splits in nexus format\n");
    std::fprintf(stderr, "  -witnex          - write intermediate trees in nexus format\n");
    std::fprintf(stderr, "  -wallnex         - write all informations possible to nexus files\n");
    std::fprintf(stderr, "  -nexjoin         - write joint nexus files\n");
    std::fprintf(stderr, "  -nexsep          - write separate nexus files\n");
    std::fprintf(stderr, "  -bestq           - use best quart, no Bayesian weights\n");
    std::fprintf(stderr, "  -quartml         - use approximate ML for quartet evaluation\n");
    std::fprintf(stderr, "  -quartmlapprox   - use approximate ML for quartet evaluation (= -quartml)\n");
    std::fprintf(stderr, "  -quartmlexact    - use exact ML for quartet evaluation\n");
    std::fprintf(stderr, "  -quartme         - use ME for quartet evaluation\n");
    std::fprintf(stderr, "  -quartmp         - use MP for quartet evaluation\n");
    std::fprintf(stderr, "  -quartnj         - use NJ for quartet evaluation (should be identical to ME)\n");
    std::fprintf(stderr, "  -printrmat       - print rate matrix to screen\n");
    std::fprintf(stderr, "  -consensus       - construct a consensus tree from user trees   [non-parallel]\n");
    std::fprintf(stderr, "  -usebranch       - use branch length from usertree file\n");
    std::fprintf(stderr, "  -achim           - reads quartet set and sets puzzling step orders to 1,2,...n\n");
    std::fprintf(stderr, "  -rssm            - read subset matrix from PREFIX.subsetmatr for missing data\n");
    std::fprintf(stderr, "  -notreetest      - skip test for usertree topologies (KH, SH, ELW)\n");
    std::fprintf(stderr, "  -notreelh        - skip likelihood/branch length (QP or consensus)\n");
    std::fprintf(stderr, "  Infilename       - Filename of multiple sequence alignment in PHYLIP format\n");
    std::fprintf(stderr, "  UserTreeFilename - Filename of the treefile in PHYLIP format\n");
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "  -relaxed         - read a PHYLIP alignment as relaxed PHYLIP: name, blanks, data\n");
    std::fprintf(stderr, "                     (the alignment may also be FASTA or NEXUS, recognised by itself)\n");
    std::fprintf(stderr, "  -nexus           - write joint nexus files (= -nexjoin)\n");
    std::fprintf(stderr, "  -quartNJ         - use NJ for quartet evaluation (the spelling that is recognised)\n");
    std::fprintf(stderr, "  -qsupport        - report the quartet support of every consensus split\n");
    std::fprintf(stderr, "  -V               - print the version (also -version and --version)\n");
    std::fprintf(stderr, "\n");
    printnamedoptionsusage();
    std::fprintf(stderr, "  -qplimit=N       - allow quartet puzzling for up to N sequences (257-2000;\n");
    std::fprintf(stderr, "                     the quartet table needs C(n,4)/2 bytes of memory)\n");
    std::fprintf(stderr, "  -modeltest       - model test instead of the analysis: every candidate model\n");
    std::fprintf(stderr, "                     fitted on one NJ tree, table by AIC, AICc and BIC, also\n");
    std::fprintf(stderr, "                     to PREFIX.modeltest\n");
    std::fprintf(stderr, "  -modeltest=continue - the model test, then the analysis with the best model\n");
    std::fprintf(stderr, "                     by BIC, its parameters estimated anew\n");
    std::fprintf(stderr, "  -json            - write a record of the run to PREFIX.json\n");
    std::fprintf(stderr, "  -nwk             - write the trees as plain Newick to PREFIX.nwk (and\n");
    std::fprintf(stderr, "                     the clock trees to PREFIX.clock.nwk)\n");
    std::fprintf(stderr, "  -svg             - also draw the consensus tree to PREFIX.tree.svg\n");
    std::fprintf(stderr, "\n");
    endprogram(2);
}

void printversion(const char* /*progname*/) {
    std::fprintf(stderr, "zandel (%s) %s\n", productname, programversion);
    endprogram(0);
}

int openfiletoread(FILE** fp, char* name, const char* descr) {
    return openwithprompt(fp, name, descr, "r");
}

int openfiletowrite(FILE** fp, char* name, const char* descr) {
    return openwithprompt(fp, name, descr, "w");
}

int openfiletoappend(FILE** fp, char* name, const char* descr) {
    return openwithprompt(fp, name, descr, "a");
}

bool readablefile(const char* name) {
    int error = 0;
    FILE* fp = openfile(name, "r", error);
    if (fp == nullptr) return false;
    std::fclose(fp);
    return true;
}

void closefile(FILE* fp) { checkedclose(fp); }

std::string mygets() {
    FILE* in = promptinput != nullptr ? promptinput : stdin;
    constexpr std::size_t maxstored = 99;  // a 100-character buffer with its terminator
    std::string line;
    for (;;) {
        const int c = std::getc(in);
        if (c == EOF) return std::string();
        if (c == '\n' || c == '\r') return line;
        // On an over-long line the 100th character is dropped and the rest stays unread.
        if (line.size() == maxstored) return line;
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace zandel
