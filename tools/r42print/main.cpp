// r42print: prints photos, text pages and the test sheet through an installed printer, the
// way lp does: the printer's driver renders every page and the bytes go to the printer's port.
//
//   r42print [--root DIR] [-d PRINTER] [-n COPIES] [-o NAME=VALUE]... [--list-options]
//            [--test-page] [--settings FILE] FILE...
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "page_content.h"
#include "platform/gdi.h"
#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "print_options.h"
#include "printer_choice.h"

namespace {

// Turns a command line into one print job on an installed printer. main parses the words, loads
// the printer's settings, changes them step by step, opens every input as pages, and only then
// creates the device context and draws the pages in order. Progress and errors go to standard
// error, which leaves standard output to the option list. The page counters are shared by the
// whole file because the driver calls Progress with no more than the device context and a code.
struct Arguments {
    std::string printer;
    std::string copies;
    std::vector<std::string> options;
    bool listOptions = false;
    int testPages = 0;  // --test-page may be given once per sheet
    std::string settingsFile;
    std::vector<std::string> files;
    r42print::Placement placement = r42print::Placement::Fit;
};

int Usage() {
    std::fputs(
        "usage: r42print [--root DIR] [-d PRINTER] [-n COPIES] [-o NAME=VALUE]... "
        "[--list-options] [--test-page] [--settings FILE] FILE...\n"
        "  --root DIR        host folder of the platform root (default: R42_PLATFORM_ROOT or "
        "~/.r42/root)\n"
        "  -d PRINTER        the printer (default: the only one installed)\n"
        "  -n COPIES         copies of the document\n"
        "  -o NAME=VALUE     an option of the printer by its keyword (see --list-options); also\n"
        "                    landscape, media=LABEL, page-set=odd|even, outputorder=reverse,\n"
        "                    number-up=1|2|4, watermark=TEXT, watermark-color=R,G,B,\n"
        "                    watermark-font=FACE, and fit or fill for photos (default fit)\n"
        "  --list-options    print the printer's options and their choices, then stop\n"
        "  --test-page       print the printer's test sheet (once more for each repetition)\n"
        "  --settings FILE   start from a settings record another program wrote\n"
        "  FILE              PNG, JPEG or BMP photos (one a page) and text pages (see README)\n",
        stderr);
    return 2;
}

int Fail(const std::string &message) {
    std::fprintf(stderr, "r42print: %s\n", message.c_str());
    return 1;
}

// False for arguments that are not understood (the caller prints the usage).
bool Parse(int argc, char **argv, Arguments &arguments, std::string &error) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Takes the next word whatever it looks like, so "-d --test-page" names a printer
        // "--test-page". Advancing i keeps the value from being read again as a file.
        auto value = [&](std::string &into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        if (word == "--root") {
            std::string root;
            if (!value(root))
                return false;
            // The root changes at once, before main looks for a printer, wherever the option
            // stands. A failure is only noted, because returning false would show the usage text;
            // main reports it once parsing has succeeded.
            if (!PlatformSetRoot(root.c_str()))
                error = "cannot use " + root + " as the platform root";
        } else if (word == "-d") {
            if (!value(arguments.printer))
                return false;
        } else if (word == "-n") {
            if (!value(arguments.copies))
                return false;
        } else if (word == "-o") {
            std::string option;
            if (!value(option))
                return false;
            // These two words concern the placement of photos and are not passed to the printer's
            // settings; the last one given wins.
            if (option == "fit")
                arguments.placement = r42print::Placement::Fit;
            else if (option == "fill")
                arguments.placement = r42print::Placement::Fill;
            else
                arguments.options.push_back(option);
        } else if (word == "--list-options") {
            arguments.listOptions = true;
        } else if (word == "--test-page") {
            ++arguments.testPages;
        } else if (word == "--settings") {
            if (!value(arguments.settingsFile))
                return false;
        } else if (word.size() > 1 && word[0] == '-') {
            // Reached for an unknown word that starts with a dash; a dash on its own has size 1
            // and is taken as a file name.
            return false;
        } else {
            arguments.files.push_back(word);
        }
    }
    // Options alone, such as "-n 2", leave nothing to do and count as misuse.
    return arguments.listOptions || arguments.testPages || !arguments.files.empty();
}

// The page being printed and the number of pages, for the progress lines.
int currentPage = 0, totalPages = 0;

// Asked by the driver between bands; says which band of which page is rendered.
BOOL Progress(HDC dc, INT) {
    PLATFORM_PRINT_PROGRESS progress{};
    if (PlatformGetPrintProgress(dc, &progress) && progress.band)
        std::fprintf(stderr, "page %d/%d: rendering band %u/%u%s\n", currentPage, totalPages,
                     progress.band, progress.bands, progress.pass > 1 ? " (second pass)" : "");
    // TRUE lets the job go on; an abort procedure that returns FALSE cancels it.
    return TRUE;
}

// The count runs over the whole job, so the size of one page is the difference between two calls.
ULONGLONG BytesSent(HDC dc) {
    PLATFORM_PRINT_PROGRESS progress{};
    return PlatformGetPrintProgress(dc, &progress) ? progress.bytesSent : 0;
}

}  // namespace

int main(int argc, char **argv) {
    Arguments arguments;
    std::string error;
    if (!Parse(argc, argv, arguments, error))
        return Usage();
    if (!error.empty())
        return Fail(error);

    std::u16string printerName;
    if (!r42print::ChoosePrinter(arguments.printer, printerName, error))
        return Fail(error);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName.data(), &printer, nullptr))
        return Fail("no printer named \"" + platform::WideToUtf8(printerName) + "\" in " +
                    PlatformRoot());
    r42print::JobSettings settings;
    // The result is kept so that the handle is closed on success and failure alike.
    bool ready = settings.Load(printer, printerName, error);
    ClosePrinter(printer);
    if (!ready)
        return Fail(error);
    // Each step works on the settings the one before has left: the record first, then -n, then the
    // -o options in the order given. Moving the record to a later place would put it on top of the
    // user's explicit choices.
    if (!arguments.settingsFile.empty() && !settings.ReadRecord(arguments.settingsFile, error))
        return Fail(error);
    if (!arguments.copies.empty() && !settings.SetCopies(arguments.copies, error))
        return Fail(error);
    for (const std::string &option : arguments.options)
        if (!settings.Apply(option, error))
            return Fail(error);
    if (arguments.listOptions) {
        std::fputs(settings.ListOptions().c_str(), stdout);
        // The list ends the run only when there is nothing to print; with a test sheet or files
        // the job follows.
        if (!arguments.testPages && arguments.files.empty())
            return 0;
    }

    // Every file is looked at before the job starts, so unreadable input starts no job.
    r42print::Pages pages;
    // Test sheets are numbered from 1 and come before the pages of the files.
    for (int sheet = 1; sheet <= arguments.testPages; ++sheet)
        pages.push_back(r42print::MakeTestPage(sheet));
    for (const std::string &file : arguments.files) {
        struct stat status {};
        if (stat(file.c_str(), &status) != 0)
            return Fail("cannot read " + file + ": " + std::strerror(errno));
        if (S_ISDIR(status.st_mode))
            return Fail(file + " is a directory, not a picture or a page");
        if (!r42print::OpenPageFile(file, arguments.placement, pages, error))
            return Fail(error);
    }

    // The settings have to be complete by now, because the driver receives them here.
    HDC dc = CreateDCW(u"WINSPOOL", printerName.c_str(), nullptr, &settings.record().dm);
    if (!dc)
        return Fail("the printer's driver cannot be started (error " +
                    std::to_string(GetLastError()) + ")");
    SetAbortProc(dc, Progress);
    // DOCINFOW holds only a pointer to the name, so the string needs a variable that outlives the
    // StartDocW call.
    const std::u16string documentName =
        platform::Utf8ToWide(arguments.files.empty() ? "R-42 test sheet" : arguments.files.front());
    DOCINFOW document{sizeof(DOCINFOW), documentName.c_str(), nullptr, nullptr, 0};
    if (StartDocW(dc, &document) <= 0) {
        // Read before DeleteDC, which could replace the error code.
        const DWORD reason = GetLastError();
        DeleteDC(dc);
        return Fail("the printer cannot start a job at its port " + r42print::PortOf(printerName) +
                    " (error " + std::to_string(reason) + ")");
    }
    totalPages = static_cast<int>(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        currentPage = static_cast<int>(i + 1);
        // Taken before StartPage, so that everything sent from the start of the page counts
        // towards it.
        const ULONGLONG before = BytesSent(dc);
        // The first step that fails stops the chain, so a page that was not drawn completely is
        // never ended as a finished one.
        if (StartPage(dc) <= 0 || !pages[i]->Draw(dc, error) || EndPage(dc) <= 0) {
            // Draw describes its failure in error, while StartPage and EndPage leave it alone, and
            // then the cause is asked for separately. This happens before the job is aborted and
            // the context deleted, since either could disturb the cause.
            const std::string cause =
                error.empty() ? r42print::CauseOfFailedOutput() : ": " + error;
            AbortDoc(dc);
            DeleteDC(dc);
            return Fail("page " + std::to_string(currentPage) + " did not print" + cause);
        }
        pages[i].reset();  // its photo is no longer needed
        std::fprintf(stderr, "page %d/%d: sent %llu bytes\n", currentPage, totalPages,
                     static_cast<unsigned long long>(BytesSent(dc) - before));
    }
    // A job can still fail here after every page was reported as sent, so success is settled only
    // by this call.
    if (EndDoc(dc) <= 0) {
        const std::string cause = r42print::CauseOfFailedOutput();
        DeleteDC(dc);
        return Fail("the job did not reach the printer's port " + r42print::PortOf(printerName) +
                    cause);
    }
    DeleteDC(dc);
    return 0;
}
