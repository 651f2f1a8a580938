#pragma once
// The file-name rules of the two pages. Only the last "." of the whole text counts, also when
// it sits in a folder name: "C:\my.files\game" has the extension "files\game".
#include <optional>
#include <string>

#include "gui/logic/MessageBoxText.h"

namespace Tarvelin {

// Read page: the formats of the "Save to:" list, in its order.
inline constexpr int ReadFormatScp = 1;
inline constexpr int ReadFormatAdz = 2;  // the ADF gzip-compressed (imagefile/ImageFile.h)
inline constexpr int ReadFormatCount = 3;

// ".scp" for format 1, ".adz" for format 2, ".adf" for any other.
const wchar_t* readFormatExtension(int formatIndex);

// Read page: the name after a format change. Everything from the last "." on becomes the
// format's extension; a name without a "." or whose only "." is its first character is left as
// it is (no extension is added).
std::wstring nameForReadFormat(const std::wstring& name, int formatIndex);

// Read page, on Start: the name the chosen format asks for, or nothing when the name fits it.
// Here the ending is what follows the last "." of the file's own name (not of a folder's): a
// name fits when it ends in the format's ".adf", ".scp" or ".adz", in any case. A name without an
// ending, or whose ending is another kind of image (".adf", ".adz", ".scp", ".ipf"), gets the format's
// ending in its place; any other ending (".img") is the user's own and stays, as does a name
// that is only a folder.
std::optional<std::wstring> fittingReadName(const std::wstring& name, int formatIndex);

// The question before a read into a name that does not fit its format: OK reads into
// fitting, Cancel goes back to the page. fittingExists: a file of that name is there already.
MessageBoxText readNameQuestion(const std::wstring& name, const std::wstring& fitting, int formatIndex,
                                bool fittingExists);

// Read page: the three SCP notes show for format 1 only.
bool showsScpNotes(int formatIndex);

// Write page: the kind of image is decided by the extension alone, compared in upper case as
// a whole ("game.SCP" is SCP, "game.scpx" is not). Anything neither SCP nor IPF is written as ADF.
bool isSCPFileName(const std::wstring& name);
bool isIPFFileName(const std::wstring& name);

// Write page: precompensation and index alignment apply to ADF files only; the verify and
// erase boxes apply to every kind and stay enabled.
bool adfOptionsEnabled(const std::wstring& name);

}  // namespace Tarvelin
