// A video clip played through the media control interface's AVI device, drawn
// in a child window of a form. One open device (one alias) per clip; the
// device closes with the object.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/geometry.h"

namespace korvane {

class MediaClip {
 public:
  // Opens `file` (UTF-8) stopped at frame 0, in a child window of `parent` at
  // `place` (the parent's client coordinates). Null when it cannot be played;
  // nothing is left open then.
  static std::unique_ptr<MediaClip> Open(HWND parent, const std::string& file, const Rect& place);
  ~MediaClip();
  MediaClip(const MediaClip&) = delete;
  MediaClip& operator=(const MediaClip&) = delete;

  // From the current frame to the end, once, without waiting.
  void Play();
  // The current frame; -1 when the device does not answer.
  int Position() const;
  // Stops at frame 0.
  void Rewind();
  // The window the device draws in (null if it did not say).
  HWND Window() const { return window_; }

 private:
  explicit MediaClip(std::wstring alias) : alias_(std::move(alias)) {}

  std::wstring alias_;
  HWND window_ = nullptr;
};

}  // namespace korvane
