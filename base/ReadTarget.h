#pragma once
// Where a read puts its image. A read into a file that exists is written beside it, under a
// name that says the read did not end (disk.adf: disk.interrupted.adf, then
// disk.interrupted-2.adf ...; the extension stays, so the image still opens as one), and the
// old file is replaced only by a read that was not stopped by the user: one stopped part way
// (Ctrl-C or a signal in the console, Abort in the dialog program) keeps the old image whole
// and leaves the tracks read beside it. Where no file existed, the image is the name given.
// Files written with the image (its report, its map picture) are kept with it: when the old
// image is kept, they go beside their own old files under the same mark.
#include <string>
#include <vector>

namespace Tarvelin {

class ReadTarget {
public:
    // companions: the other files the read writes with its image; an empty name is none.
    explicit ReadTarget(const std::wstring& fileName, const std::vector<std::wstring>& companions = {});

    // The name given, and the file the read is to write.
    const std::wstring& fileName() const { return fileName_; }
    const std::wstring& writeName() const { return writeName_; }
    // A file of the name exists, and the read goes beside it.
    bool besideOld() const { return besideOld_; }
    // The companions' names when the old image is kept: each marked as the image is (an empty
    // name stays empty).
    const std::vector<std::wstring>& companionsBeside() const { return companionsBeside_; }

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
    std::vector<std::wstring> companionsBeside_;
};

// The names that say their read was interrupted, each with the first mark that none of them
// has yet (".interrupted", then ".interrupted-2" ...) before its extension; empty names stay empty.
std::vector<std::wstring> interruptedNamesFor(const std::vector<std::wstring>& names);
inline std::wstring interruptedNameFor(const std::wstring& name) { return interruptedNamesFor({name})[0]; }

}  // namespace Tarvelin
