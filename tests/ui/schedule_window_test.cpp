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

constexpr const char* kSid = "S-1-5-21-1004336348-1177238915-682003330-1001";

TEST(ScheduleTaskXml, EachKindGetsItsTriggerAndTheProgramStartsInItsFolder) {
  TaskTarget target{"C:\\Tools & More\\Korvane.exe", "C:\\Tools & More\\", "Ann<1>", kSid, false};
  const DateTime now{2026, 12, 8, 9, 15, 0};  // a Tuesday
  Schedule s;
  s.enabled = true;
  s.at = DateTime{2027, 1, 2, 7, 5, 9};

  // The account by its SID, which no other account on any machine shares.
  s.kind = ScheduleKind::SystemStartup;
  std::string xml = ScheduleTaskXml(s, target, now);
  EXPECT_EQ(Between(xml, "<LogonTrigger>", "</LogonTrigger>"),
            std::string("<Enabled>true</Enabled><UserId>") + kSid + "</UserId>");
  EXPECT_EQ(Between(xml, "<Principal id=\"Author\">\n      <UserId>", "</"), kSid);
  EXPECT_EQ(Between(xml, "<Author>", "</"), "Ann&lt;1&gt;");
  EXPECT_EQ(Between(xml, "<Command>", "</Command>"), "C:\\Tools &amp; More\\Korvane.exe");
  EXPECT_EQ(Between(xml, "<WorkingDirectory>", "</"), "C:\\Tools &amp; More\\");
  EXPECT_EQ(Between(xml, "<LogonType>", "</"), "InteractiveToken");
  // The run level follows the rights Korvane.exe gets: from an elevated
  // administrator it needs the highest, or the scheduler could not start it.
  EXPECT_EQ(Between(xml, "<RunLevel>", "</"), "LeastPrivilege");
  target.highest = true;
  EXPECT_EQ(Between(ScheduleTaskXml(s, target, now), "<RunLevel>", "</"), "HighestAvailable");
  EXPECT_EQ(ScheduleTaskName(kSid), std::string("Korvane-") + kSid);

  s.kind = ScheduleKind::Once;  // the chosen date
  xml = ScheduleTaskXml(s, target, now);
  EXPECT_EQ(Between(xml, "<TimeTrigger><StartBoundary>", "</"), "2027-01-02T07:05:09");

  // Daily and weekly start at the next occurrence: a start already past would
  // count as a missed run and start the wizard at once.
  s.kind = ScheduleKind::Daily;
  xml = ScheduleTaskXml(s, target, now);
  EXPECT_EQ(Between(xml, "<CalendarTrigger><StartBoundary>", "</"), "2026-12-09T07:05:09");
  EXPECT_EQ(Between(xml, "<DaysInterval>", "</"), "1");
  EXPECT_EQ(xml.find("ScheduleByWeek"), std::string::npos);
  s.at.hour = 21;  // later today
  EXPECT_EQ(Between(ScheduleTaskXml(s, target, now), "<StartBoundary>", "</"), "2026-12-08T21:05:09");
  s.at.hour = 7;
  EXPECT_EQ(Between(ScheduleTaskXml(s, target, DateTime{2026, 12, 31, 23, 0, 0}), "<StartBoundary>",
                    "</"),
            "2027-01-01T07:05:09");

  s.kind = ScheduleKind::Weekly;
  s.days = {true, false, false, true, false, false, true};
  xml = ScheduleTaskXml(s, target, now);
  EXPECT_EQ(Between(xml, "<DaysOfWeek>", "</DaysOfWeek>"), "<Sunday /><Wednesday /><Saturday />");
  EXPECT_EQ(Between(xml, "<WeeksInterval>", "</"), "1");
  EXPECT_EQ(Between(xml, "<StartBoundary>", "</"), "2026-12-09T07:05:09");  // Wednesday
  EXPECT_EQ(xml.find("ScheduleByDay"), std::string::npos);
  s.days = {false, false, true, false, false, false, false};  // Tuesdays, today's time gone
  EXPECT_EQ(Between(ScheduleTaskXml(s, target, now), "<StartBoundary>", "</"), "2026-12-15T07:05:09");
  s.at.hour = 9, s.at.minute = 15, s.at.second = 0;  // this very moment has come already
  EXPECT_EQ(Between(ScheduleTaskXml(s, target, now), "<StartBoundary>", "</"), "2026-12-15T09:15:00");
  s.at.second = 1;
  EXPECT_EQ(Between(ScheduleTaskXml(s, target, now), "<StartBoundary>", "</"), "2026-12-08T09:15:01");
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

  bed.system.elevated = true;
  const auto messages = Apply(&yes);
  EXPECT_EQ(messages, (std::vector<std::string>{"Korvane will start at the chosen times."}));
  const std::string task = ScheduleTaskName(bed.system.userSid);
  ASSERT_EQ(bed.system.tasks.size(), 1u);
  ASSERT_EQ(bed.system.tasks.count(task), 1u);
  const std::string& xml = bed.system.tasks[task];
  EXPECT_EQ(Between(xml, "<StartBoundary>", "</"), "2026-12-14T18:30:00");  // next Monday
  EXPECT_EQ(Between(xml, "<RunLevel>", "</"), "HighestAvailable");
  EXPECT_EQ(Between(xml, "<UserId>", "</"), bed.system.userSid);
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

  // The moment passes while the question is open: checked again after it.
  ASSERT_TRUE(HeadlessHost::Pick(window, "TimeBox", PickedTime{2000, 1, 1, 9, 16, 0}));
  bed.host.WhenShown("ConfirmationDialog", [this](Form& f) {
    bed.system.localTime.minute = 17;
    HeadlessHost::Click(f, "Button1Label");
  });
  EXPECT_EQ(Apply(nullptr), (std::vector<std::string>{"Choose a date and time in the future!"}));
  EXPECT_TRUE(bed.system.tasks.empty());
  bed.system.localTime.minute = 15;

  ASSERT_TRUE(HeadlessHost::Pick(window, "TimeBox", PickedTime{2000, 1, 1, 22, 0, 0}));
  bed.system.taskError = "Access is denied. (0x80070005)";
  EXPECT_EQ(Apply(&yes), (std::vector<std::string>{
                             "The schedule could not be set: Access is denied. (0x80070005)"}));
  EXPECT_TRUE(bed.system.tasks.empty());
  EXPECT_EQ(Setting("ScheduleEnabled"), 0);  // nothing stored
  EXPECT_EQ(bed.host.ShownModally().size(), 6u);  // four messages, two questions

  // Without the account there is no task to name as the user's own.
  bed.system.taskError.clear();
  bed.system.userSid.clear();
  EXPECT_EQ(Apply(&yes), (std::vector<std::string>{
                             "The schedule could not be set: Windows did not tell which user "
                             "account this is."}));
  EXPECT_TRUE(bed.system.tasks.empty());
}

}  // namespace
}  // namespace korvane
