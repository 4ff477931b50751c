// Where the maker and the product are reached: the one place for these
// addresses, shared by the results, feedback, newsletter and about windows.
#pragma once

#include <string>
#include <string_view>

#include "korvane_version.h"

namespace korvane {

inline constexpr std::string_view kMakerSite = "www.korvane.example";
// Host and path without a scheme, as the recommendation letter quotes it.
inline constexpr std::string_view kProductWeb = "www.korvane.example/korvane";
inline constexpr std::string_view kNewsletterPage = "www.korvane.example/subscribe";
inline constexpr std::string_view kSupportMailbox = "support@korvane.example";
inline constexpr std::string_view kMakerNameLine = "\xC2\xA9 2026 Trenvik Software";
inline constexpr std::string_view kFeedbackSubject = "Feedback - Korvane Demo v" KORVANE_VERSION_SHORT;

static_assert(kProductWeb.starts_with(kMakerSite) && kNewsletterPage.starts_with(kMakerSite),
              "the product and newsletter pages live on the maker's site");
static_assert(kNewsletterPage.ends_with("/subscribe"));

// What the shell is asked to open. Web pages get a scheme so the shell does
// not take them for file names.
inline std::string ProductPageLink() { return "https://" + std::string(kProductWeb); }
inline std::string NewsletterPageLink() { return "https://" + std::string(kNewsletterPage); }
inline std::string FeedbackMailLink() {
  return "mailto:" + std::string(kSupportMailbox) + "?subject=" + std::string(kFeedbackSubject);
}

}  // namespace korvane
