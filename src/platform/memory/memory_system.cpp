#include "platform/memory/memory_system.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/utf.h"

namespace korvane {
namespace {

// Pairs laid out as upper, lower, upper, lower... from `first` (the upper one).
bool InPairs(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last && ((c - first) & 1) == 1;
}

char32_t GreekUpper(char32_t c) {
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // final sigma
  switch (c) {
    case 0x3AC: return 0x386;
    case 0x3AD: return 0x388;
    case 0x3AE: return 0x389;
    case 0x3AF: return 0x38A;
    case 0x3CC: return 0x38C;
    case 0x3CD: return 0x38E;
    case 0x3CE: return 0x38F;
    case 0x3D0: return 0x392;
    case 0x3D1: return 0x398;
    case 0x3D5: return 0x3A6;
    case 0x3D6: return 0x3A0;
    case 0x3D7: return 0x3CF;
    case 0x3F0: return 0x39A;
    case 0x3F1: return 0x3A1;
    case 0x3F2: return 0x3F9;
    case 0x3F5: return 0x395;
    case 0x3F8: return 0x3F7;
    case 0x3FB: return 0x3FA;
    default: break;
  }
  if (InPairs(c, 0x3D8, 0x3EF)) return c - 1;
  return c;
}

char32_t CyrillicUpper(char32_t c) {
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (InPairs(c, 0x460, 0x481) || InPairs(c, 0x48A, 0x4BF) || InPairs(c, 0x4D0, 0x52F))
    return c - 1;
  if (c >= 0x4C2 && c <= 0x4CE && (c & 1) == 0) return c - 1;
  if (c == 0x4CF) return 0x4C0;
  return c;
}

char32_t LatinExtendedAUpper(char32_t c) {
  if (c == 0x131) return 'I';
  if (c == 0x17F) return 'S';
  if (c == 0x178 || c == 0x130 || c == 0x138 || c == 0x149) return c;
  if (c <= 0x137 || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
  return (c & 1) ? c : c - 1;  // 0139-0148 and 0179-017E start with the upper one on odd
}

// Windows-1252 0x80-0x9F; the five holes keep their own code point, as Windows maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string_view FileNamePart(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

char32_t MemoryUpperChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (c < 0x100) {
    if (c == 0xB5) return 0x39C;  // micro sign
    if (c == 0xFF) return 0x178;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;  // ß has no single-character upper case
  }
  if (c < 0x180) return LatinExtendedAUpper(c);
  if (c >= 0x370 && c < 0x400) return GreekUpper(c);
  if (c >= 0x400 && c < 0x530) return CyrillicUpper(c);
  return c;
}

std::u16string MemoryNameKey(std::string_view name) {
  std::u16string key = Utf8ToUtf16(name);
  // Every mapped character is in the BMP and maps into it, so surrogates pass through.
  for (char16_t& unit : key)
    if (unit < 0xD800 || unit > 0xDFFF) unit = static_cast<char16_t>(MemoryUpperChar(unit));
  return key;
}

std::string MemorySystem::ExpandEnvironment(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('%', i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto found = name.empty() ? environment.end() : environment.find(UpperLocale(name));
    if (found != environment.end()) {
      out += found->second;
    } else {
      out.append(text.substr(open, close - open + 1));  // unknown: kept as written
    }
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

std::string MemorySystem::UpperLocale(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8At(text, i, cp);
    if (length == 0) {
      out += text[i++];  // not UTF-8: the byte passes unchanged
      continue;
    }
    const char32_t upper = MemoryUpperChar(cp);
    if (upper == cp) {
      out.append(text.substr(i, length));
    } else {
      AppendUtf8(out, upper);
    }
    i += length;
  }
  return out;
}

std::string MemorySystem::AnsiToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b);
  }
  return out;
}

void MemorySystem::RegisterModule(std::string_view path, std::map<std::string, void*> exports) {
  modules_[UpperLocale(path)].exports = std::move(exports);  // a re-registration keeps its loads
}

LibraryHandle MemorySystem::LoadModule(std::string_view path) {
  if (path.empty()) return nullptr;
  const std::string key = UpperLocale(path);
  auto found = modules_.find(key);
  // A module registered by bare name stands for that file in any folder; one
  // registered with its folder is found only there.
  if (found == modules_.end()) found = modules_.find(std::string(FileNamePart(key)));
  if (found == modules_.end()) return nullptr;
  ++found->second.loads;
  ++loadedCount_;
  return &found->second;
}

void* MemorySystem::ModuleProc(LibraryHandle library, const char* name) {
  // Ordinals (values below 64K) are not modelled; they never name an export here.
  if (library == nullptr || reinterpret_cast<std::uintptr_t>(name) < 0x10000) return nullptr;
  for (auto& [key, module] : modules_) {
    if (&module != library) continue;
    if (module.loads == 0) return nullptr;
    const auto entry = module.exports.find(name);  // export names are case-sensitive
    return entry == module.exports.end() ? nullptr : entry->second;
  }
  return nullptr;
}

void MemorySystem::UnloadModule(LibraryHandle library) {
  for (auto& [key, module] : modules_) {
    if (&module != library || module.loads == 0) continue;
    --module.loads;
    --loadedCount_;
    return;
  }
}

bool MemorySystem::QueryOsVersion(std::int32_t& major) {
  if (versionQueryFails) return false;
  major = osMajorVersion;
  return true;
}

// The platform refuses an empty name or one with a NUL (it would name a shorter one).
bool MemorySystem::MutexExists(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  return mutexes.count(std::string(name)) != 0;
}

MutexCreation MemorySystem::CreateNamedMutex(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return MutexCreation::Failed;
  return mutexes.emplace(name).second ? MutexCreation::Created : MutexCreation::AlreadyExists;
}

bool MemorySystem::QueryMemory(MemoryFigures& figures) {
  if (memoryQueryFails) return false;
  figures = memory;
  return true;
}

void* MemorySystem::ObtainMemoryBlock(std::size_t bytes) {
  if (bytes == 0 || (blockLimit >= 0 && blocksHeld >= blockLimit)) return nullptr;
  if (memory.commitAvailable < bytes) return nullptr;  // the commit limit is reached
  memory.commitAvailable -= bytes;
  memory.available -= std::min<std::uint64_t>(memory.available, bytes);
  lowestAvailable = std::min(lowestAvailable, memory.available);
  lowestCommitAvailable = std::min(lowestCommitAvailable, memory.commitAvailable);
  ++blocksHeld;
  ++blocksObtained;
  // A distinct non-null token per block; nothing is ever written through it.
  void* block = reinterpret_cast<void*>(static_cast<std::uintptr_t>(blocksObtained) << 20);
  blockSizes_[block] = bytes;
  return block;
}

void MemorySystem::ReleaseMemoryBlock(void* block) {
  const auto found = blockSizes_.find(block);
  if (found == blockSizes_.end()) return;  // not ours, or given back already
  memory.commitAvailable = std::min(memory.commitTotal, memory.commitAvailable + found->second);
  memory.available = std::min(memory.total, memory.available + found->second);
  blockSizes_.erase(found);
  --blocksHeld;
}

bool MemorySystem::TopLevelWindowExists(std::string_view title) {
  return windows.count(std::string(title)) != 0;
}

bool MemorySystem::AskTopLevelWindowToClose(std::string_view title) {
  if (!windows.count(std::string(title)) || stuckWindows.count(std::string(title))) return false;
  windows.erase(std::string(title));
  return true;
}

bool MemorySystem::StartProgram(std::string_view path, std::string_view) {
  started.emplace_back(path);
  std::string key(path);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto window = windowOfProgram.find(key);
  if (window == windowOfProgram.end()) return false;
  windows.insert(window->second);
  return true;
}

bool MemorySystem::RegisterTask(std::string_view name, std::string_view xml, std::string& error) {
  if (!taskError.empty()) {
    error = taskError;
    return false;
  }
  tasks[std::string(name)] = std::string(xml);
  return true;
}

bool MemorySystem::DeleteTask(std::string_view name, std::string& error) {
  if (!taskError.empty()) {
    error = taskError;
    return false;
  }
  tasks.erase(std::string(name));
  return true;
}

}  // namespace korvane
