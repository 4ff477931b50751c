/*
 * Plays an AVI clip inside a parent window through MCI string commands. Open sends the open,
 * time-format and placement commands under a fresh alias and reads back the video window handle.
 * Every later command addresses the clip by that alias. The destructor closes it, so a clip
 * dropped part-way through Open is closed as well.
 */
#include "ui/win32/media_clip.h"

#include <mmsystem.h>

#include <cwchar>
#include <iterator>

#include "platform/win32/wide.h"

namespace korvane {

namespace {

// Any non-zero MCI return counts as failure. The reply is copied only on success and is limited to
// the 64-character buffer.
bool Mci(const std::wstring& command, std::wstring* reply = nullptr) {
  wchar_t answer[64] = {};
  if (::mciSendStringW(command.c_str(), answer, static_cast<UINT>(std::size(answer)), nullptr) != 0)
    return false;
  if (reply) *reply = answer;
  return true;
}

bool ParseNumber(const std::wstring& text, unsigned long long& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  value = std::wcstoull(text.c_str(), &end, 10);
  // The whole reply must be digits, so "12" parses while "12 frames" or an empty reply fails.
  return end && *end == L'\0';
}

}  // namespace

std::unique_ptr<MediaClip> MediaClip::Open(HWND parent, const std::string& file, const Rect& place) {
  // The command line takes the path in double quotes, which no Windows path
  // holds; a NUL would cut the name short.
  std::wstring path;
  if (!parent || !ToWideArg(file, path) || path.empty() || path.find(L'"') != std::wstring::npos)
    return nullptr;
  // Aliases are process-wide: number them.
  static unsigned serial = 0;
  const std::wstring alias = L"korvane_clip" + std::to_wstring(++serial);
  // The parent handle is passed as a decimal number, and "style child" puts the video window
  // inside the parent.
  if (!Mci(L"open \"" + path + L"\" type avivideo alias " + alias + L" parent " +
           std::to_wstring(reinterpret_cast<UINT_PTR>(parent)) + L" style child")) {
    return nullptr;
  }
  std::unique_ptr<MediaClip> clip(new MediaClip(alias));  // closes it on a failure below
  const std::wstring at = std::to_wstring(place.left) + L" " + std::to_wstring(place.top) + L" " +
                          std::to_wstring(place.width) + L" " + std::to_wstring(place.height);
  // The frames time format makes Position report frame numbers. The place rectangle is given as
  // left, top, width and height in the parent's client area.
  if (!Mci(L"set " + alias + L" time format frames") || !Mci(L"put " + alias + L" window at " + at))
    return nullptr;
  std::wstring handle;
  unsigned long long value = 0;
  // The window handle is optional, so a failed query still returns a working clip.
  if (Mci(L"status " + alias + L" window handle", &handle) && ParseNumber(handle, value))
    clip->window_ = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
  return clip;
}

MediaClip::~MediaClip() { Mci(L"close " + alias_); }

void MediaClip::Play() { Mci(L"play " + alias_); }

int MediaClip::Position() const {
  std::wstring answer;
  unsigned long long frame = 0;
  // Returns -1 when the status query fails or its reply is not a plain number, matching the
  // "nothing open" value of UiHost.
  if (!Mci(L"status " + alias_ + L" position", &answer) || !ParseNumber(answer, frame)) return -1;
  return static_cast<int>(frame);
}

void MediaClip::Rewind() { Mci(L"seek " + alias_ + L" to start"); }

}  // namespace korvane
