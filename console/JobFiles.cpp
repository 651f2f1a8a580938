#include "console/JobFiles.h"

#include <cctype>

#include "base/WideText.h"
#include "console/ReadExtras.h"

namespace Tarvelin {
namespace {

// The names a batch gives what it writes in its folder: images named after their volumes (any
// name, then ".adf", ".adz" or ".scp") and its own working files.
bool batchTakesName(const std::wstring& name) {
    constexpr std::wstring_view WorkingPrefix = L".morvane-batch-";
    return hasExtension(name, L"ADF") || hasExtension(name, L"ADZ") || hasExtension(name, L"SCP") ||
           isModeWord(std::wstring_view(name).substr(0, WorkingPrefix.size()), WorkingPrefix);
}

std::string capitalised(std::string text) {
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

FilePlan filesOfJob(const ConsoleCommand& command) {
    const ConsoleOptions& o = command.options;
    FilePlan plan;
    // The board's port is a device file: an image written over it would go down the line.
    const bool board = command.job == ConsoleJob::ReadDisk || command.job == ConsoleJob::WriteDisk ||
                       command.job == ConsoleJob::Batch;
    if (board) plan.addFile(command.portName, "the board's port");
    switch (command.job) {
        case ConsoleJob::ReadDisk:
            plan.addFile(command.fileName, "the image");
            plan.addFile(o.mergeFile, "the earlier image");
            if (!o.mergeFile.empty())
                plan.addFile(o.mergeReport.empty() ? reportNameFor(o.mergeFile) : o.mergeReport, "the earlier report");
            break;
        case ConsoleJob::WriteDisk: plan.addFile(command.fileName, "the image to write"); break;
        case ConsoleJob::Convert:
            plan.addFile(command.inputName, "the input image");
            plan.addFile(command.fileName, "the output image");
            break;
        case ConsoleJob::ImageInfo:
        case ConsoleJob::Extract: plan.addFile(command.inputName, "the image"); break;
        case ConsoleJob::Batch:
            plan.addFolder(o.batchFolder, "the batch's images", batchTakesName);
            plan.addFile(o.summaryFile, "the batch's table");
            break;
        default: return plan;
    }
    plan.addFile(o.reportFile, "the report");
    plan.addFile(o.mapFile, "the map picture");
    // The saved files take the names the volume gives them: any name.
    if (!o.extractFolder.empty())
        plan.addFolder(o.extractFolder, "the saved files", [](const std::wstring&) { return true; });
    return plan;
}

std::optional<std::string> fileClashLine(const ConsoleCommand& command) {
    const std::optional<FileClash> clash = filesOfJob(command).firstClash();
    if (!clash) return std::nullopt;
    const PlannedFile& a = clash->first;
    const PlannedFile& b = clash->second;
    if (clash->inFolder)
        return capitalised(a.what) + " " + toUtf8(a.name) + " could land on one of " + b.what + " in " + toUtf8(b.name) +
               ": give it another name or folder.";
    return capitalised(b.what) + " " + toUtf8(b.name) + " is the same file as " + a.what + " " + toUtf8(a.name) +
           ": give each a name of its own.";
}

}  // namespace Tarvelin
