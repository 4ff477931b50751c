// The schedule window's enabling rules and Apply, and the task definition it
// hands to the scheduler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aftercare/schedule.h"
#include "aftercare/schedule_window.h"
#include "core/registry.h"
#include "core/settings.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

std::string Between(const std::string& xml, const std::string& open, const std::string& close) {
  const auto start = xml.find(open);
  if (start == std::string::npos) return "<missing>";
  const auto from = start + open.size();
  return xml.substr(from, xml.find(close, from) - from);
}

TEST(ScheduleTaskXml, EachKindGetsItsTriggerAndTheProgramStartsInItsFolder) {
  const TaskTarget target{"C:\\Tools & More\\Korvane.exe", "C:\\Tools & More\\", "Ann<1>"};
  const DateTime today{2026, 12, 8, 9, 15, 0};
  Schedule s;
  s.enabled = true;
  s.at = DateTime{2027, 1, 2, 7, 5, 9};

  s.kind = ScheduleKind::SystemStartup;
  std::string xml = ScheduleTaskXml(s, target, today);
  EXPECT_EQ(Between(xml, "<LogonTrigger>", "</LogonTrigger>"),
            "<Enabled>true</Enabled><UserId>Ann&lt;1&gt;</UserId>");
  EXPECT_EQ(Between(xml, "<Command>", "</Command>"), "C:\\Tools &amp; More\\Korvane.exe");
  EXPECT_EQ(Between(xml, "<WorkingDirectory>", "</"), "C:\\Tools &amp; More\\");
  EXPECT_EQ(Between(xml, "<LogonType>", "</"), "InteractiveToken");

  s.kind = ScheduleKind::Once;  // the chosen date
  xml = ScheduleTaskXml(s, target, today);
  EXPECT_EQ(Between(xml, "<TimeTrigger><StartBoundary>", "</"), "2027-01-02T07:05:09");

  s.kind = ScheduleKind::Daily;  // from today, at the chosen time
  xml = ScheduleTaskXml(s, target, today);
  EXPECT_EQ(Between(xml, "<CalendarTrigger><StartBoundary>", "</"), "2026-12-08T07:05:09");
  EXPECT_EQ(Between(xml, "<DaysInterval>", "</"), "1");
  EXPECT_EQ(xml.find("ScheduleByWeek"), std::string::npos);

  s.kind = ScheduleKind::Weekly;
  s.days = {true, false, false, true, false, false, true};
  xml = ScheduleTaskXml(s, target, today);
  EXPECT_EQ(Between(xml, "<DaysOfWeek>", "</DaysOfWeek>"), "<Sunday /><Wednesday /><Saturday />");
  EXPECT_EQ(Between(xml, "<WeeksInterval>", "</"), "1");
  EXPECT_EQ(xml.find("ScheduleByDay"), std::string::npos);
}

class ScheduleWindowTest : public ::testing::Test {
 protected:
  ScheduleWindowTest() {
    bed.system.localTime = DateTime{2026, 12, 8, 9, 15, 0};
    bed.system.moduleFileName = "C:\\Korvane\\Korvane.exe";
    window.Create();
  }
  bool Enabled(const char* name) { return window.Get(name).enabled; }
  bool Visible(const char* name) { return window.Get(name).visible; }
  void Choose(int kind) { ASSERT_TRUE(HeadlessHost::SelectRow(window, "ScheduleBox", kind)); }
  std::int32_t Setting(const char* name) {
    return bed.app.registry.ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, name);
  }
  // Apply with the confirmation answered (or not asked when `answer` is null).
  std::vector<std::string> Apply(const bool* answer) {
    std::vector<std::string> messages;
    if (answer) bed.AnswerNext(*answer);
    bed.RecordNextMessage(messages);
    EXPECT_TRUE(HeadlessHost::Click(window, "Button1Label"));
    return messages;
  }

  test::UiTestBed bed;
  ScheduleWindow window{bed.ui};
  const bool yes = true, no = false;
};

TEST_F(ScheduleWindowTest, TheKindAndTheBoxDecideWhatCanBeSet) {
  EXPECT_FALSE(window.Get("ScheduleCheck").checked);
  EXPECT_EQ(window.Get("ScheduleBox").selectedIndex, -1);
  EXPECT_EQ(window.Get("ScheduleBox").items,
            (std::vector<std::string>{"System startup", "Once", "Daily", "Weekly"}));
  EXPECT_EQ(window.Get("Label1").text, "@");
  EXPECT_EQ(window.Get("DayCheck4").text, "Wednesday");
  for (int n = 1; n <= 7; ++n) {  // inside the window, none over the next
    const Rect day = window.Get("DayCheck" + std::to_string(n)).bounds;
    EXPECT_GE(day.left, 20);
    EXPECT_LE(day.Right(), 330);
    if (n < 7) {
      const Rect next = window.Get("DayCheck" + std::to_string(n + 1)).bounds;
      EXPECT_TRUE(next.top > day.top || next.left >= day.Right()) << n;
    }
  }
  EXPECT_TRUE(Visible("DateBox"));
  EXPECT_EQ(window.Get("DateBox").picked, (PickedTime{2026, 12, 8, 9, 15, 0}));

  ASSERT_TRUE(HeadlessHost::Click(window, "ScheduleCheck"));  // on
  Choose(1);  // Once: the date picker, the time
  EXPECT_TRUE(Visible("DateBox"));
  EXPECT_FALSE(Visible("DayCheck1"));
  EXPECT_TRUE(Enabled("TimeBox"));
  Choose(0);  // System startup: no date, no time, no days
  EXPECT_FALSE(Visible("DateBox"));
  EXPECT_TRUE(Visible("DayCheck7"));
  EXPECT_FALSE(Enabled("DayCheck7"));
  EXPECT_FALSE(Enabled("TimeBox"));
  EXPECT_FALSE(Enabled("Label1"));
  Choose(3);  // Weekly: days and time
  EXPECT_TRUE(Enabled("DayCheck1"));
  EXPECT_TRUE(Enabled("TimeBox"));
  Choose(2);  // Daily: time only
  EXPECT_FALSE(Enabled("DayCheck1"));
  EXPECT_TRUE(Enabled("TimeBox"));

  ASSERT_TRUE(HeadlessHost::Click(window, "ScheduleCheck"));  // off: all off
  EXPECT_FALSE(Enabled("ScheduleBox"));
  EXPECT_FALSE(Enabled("TimeBox"));
  EXPECT_FALSE(Enabled("DateBox"));
  ASSERT_TRUE(HeadlessHost::Click(window, "ScheduleCheck"));  // on again: the days too, for now
  EXPECT_TRUE(Enabled("DayCheck1"));
  Choose(1);
  Choose(2);
  EXPECT_FALSE(Enabled("DayCheck1"));
}

TEST_F(ScheduleWindowTest, ApplyChecksAsksThenRegistersAndStores) {
  ASSERT_TRUE(HeadlessHost::Click(window, "ScheduleCheck"));
  Choose(3);
  // Weekly without a day: told, not asked.
  EXPECT_EQ(Apply(nullptr), (std::vector<std::string>{"Select day(s) for schedule!"}));
  EXPECT_EQ(bed.host.ShownModally(), (std::vector<std::string>{"InformationDialog"}));

  ASSERT_TRUE(HeadlessHost::Click(window, "DayCheck2"));
  ASSERT_TRUE(HeadlessHost::Pick(window, "TimeBox", PickedTime{2000, 1, 1, 18, 30, 0}));
  bed.host.WhenShown("ConfirmationDialog", [](Form& f) { HeadlessHost::Click(f, "Button2A"); });
  EXPECT_TRUE(HeadlessHost::Click(window, "Button1Label"));  // No: nothing happens
  EXPECT_TRUE(bed.system.tasks.empty());
  EXPECT_EQ(Setting("ScheduleKind"), 0);

  const auto messages = Apply(&yes);
  EXPECT_EQ(messages, (std::vector<std::string>{"Korvane will start at the chosen times."}));
  ASSERT_EQ(bed.system.tasks.count("Korvane"), 1u);
  const std::string& xml = bed.system.tasks["Korvane"];
  EXPECT_EQ(Between(xml, "<StartBoundary>", "</"), "2026-12-08T18:30:00");
  EXPECT_EQ(Between(xml, "<DaysOfWeek>", "</DaysOfWeek>"), "<Monday />");
  EXPECT_EQ(Between(xml, "<Command>", "</"), "C:\\Korvane\\Korvane.exe");
  EXPECT_EQ(Setting("ScheduleEnabled"), 1);
  EXPECT_EQ(Setting("ScheduleKind"), 3);
  EXPECT_EQ(Setting("ScheduleDays"), 2);
  EXPECT_EQ(bed.app.registry.ReadRegString(RegRoot::CurrentUser, kSettingsKey, "ScheduleTime"),
            "18:30:00");

  // Daily needs no day; switched off, the task goes.
  Choose(2);
  ASSERT_TRUE(HeadlessHost::Click(window, "ScheduleCheck"));
  EXPECT_EQ(Apply(&yes), (std::vector<std::string>{"Korvane will not start by itself."}));
  EXPECT_TRUE(bed.system.tasks.empty());
  EXPECT_EQ(Setting("ScheduleEnabled"), 0);
  EXPECT_EQ(Setting("ScheduleKind"), 2);
}

TEST_F(ScheduleWindowTest, WhatCannotRunIsRefusedAndAFailedRegistrationIsNamed) {
  ASSERT_TRUE(HeadlessHost::Click(window, "ScheduleCheck"));
  EXPECT_EQ(Apply(nullptr), (std::vector<std::string>{"Select when Korvane should start!"}));
  Choose(1);
  ASSERT_TRUE(HeadlessHost::Pick(window, "DateBox", PickedTime{2026, 12, 8, 0, 0, 0}));
  ASSERT_TRUE(HeadlessHost::Pick(window, "TimeBox", PickedTime{2000, 1, 1, 9, 0, 0}));
  EXPECT_EQ(Apply(nullptr), (std::vector<std::string>{"Choose a date and time in the future!"}));

  ASSERT_TRUE(HeadlessHost::Pick(window, "TimeBox", PickedTime{2000, 1, 1, 22, 0, 0}));
  bed.system.taskError = "Access is denied. (0x80070005)";
  EXPECT_EQ(Apply(&yes), (std::vector<std::string>{
                             "The schedule could not be set: Access is denied. (0x80070005)"}));
  EXPECT_TRUE(bed.system.tasks.empty());
  EXPECT_EQ(Setting("ScheduleEnabled"), 0);  // nothing stored
  EXPECT_EQ(bed.host.ShownModally().size(), 4u);  // three messages, one question
}

}  // namespace
}  // namespace korvane
