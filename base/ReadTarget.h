#pragma once
// Where a read puts its image. A read into a file that exists is written beside it, under a
// name that says the read did not end (disk.adf: disk.interrupted.adf, then
// disk.interrupted-2.adf ...; the extension stays, so the image still opens as one), and the
// old file is replaced only by a read that was not stopped by the user: one stopped part way
// (Ctrl-C or a signal in the console, Abort in the dialog program) keeps the old image whole
// and leaves the tracks read beside it. Where no file existed, the image is the name given.
#include <string>

namespace Tarvelin {

class ReadTarget {
public:
    explicit ReadTarget(const std::wstring& fileName);

    // The name given, and the file the read is to write.
    const std::wstring& fileName() const { return fileName_; }
    const std::wstring& writeName() const { return writeName_; }
    // A file of the name exists, and the read goes beside it.
    bool besideOld() const { return besideOld_; }

    struct Placed {
        std::wstring image;          // the file that holds this read; empty when there is none
        bool keptOld = false;        // the old file was kept, the read is beside it in image
        bool replaceFailed = false;  // the old file could not be replaced: the read's file is gone
        int error = 0;               // the system's error number of that
    };
    // After the read. wroteImage: the read left a file of its own (at writeName); stopped: the
    // user stopped it part way.
    Placed place(bool wroteImage, bool stopped) const;

private:
    std::wstring fileName_;
    std::wstring realName_;  // the file a link leads to: that one is replaced
    std::wstring writeName_;
    bool besideOld_ = false;
};

// The free name beside realName that says its read was interrupted.
std::wstring interruptedNameFor(const std::wstring& realName);

}  // namespace Tarvelin
