// The undo manager: listing, preview encodings, Save as, Apply (checked against
// what the registry really holds afterwards), Delete, the disabled buttons of an
// empty folder and the busy flag.
#include <gtest/gtest.h>

#include "core/language.h"
#include "core/reg_file.h"
#include "support/memory_regedit_launcher.h"
#include "platform/utf.h"
#include "undo/undo_manager.h"
#include "ui/ui_test_bed.h"

namespace korvane {
namespace {

constexpr const char* kUndo = "C:\\Users\\me\\AppData\\Trenvik\\Korvane\\Undo";

std::string Utf16Le(std::string_view text, bool bom = true) {
  const auto units = Utf8ToUtf16LeBytes(text, false);
  std::string bytes = bom ? "\xFF\xFE" : "";
  bytes.append(units.begin(), units.end());
  return bytes;
}

std::string Utf16Be(std::string_view text) {
  std::string bytes = "\xFE\xFF";
  const std::string le = Utf16Le(text, false);
  for (std::size_t i = 0; i + 1 < le.size(); i += 2) {
    bytes += le[i + 1];
    bytes += le[i];
  }
  return bytes;
}

RegValue Sz(std::string_view text) {
  RegValue value;
  value.type = regtype::Sz;
  const auto bytes = Utf8ToUtf16LeBytes(text, true);
  value.data.assign(bytes.begin(), bytes.end());
  return value;
}

// An undo file that puts back one string value under HKCU\Software\<key>.
RegFile UndoOf(std::string key, std::string name, std::string text) {
  RegFile file;
  RegFileKey section;
  section.root = RegRoot::CurrentUser;
  section.path = "Software\\" + std::move(key);
  section.values.push_back(RegFileValue{std::move(name), false, Sz(text)});
  file.keys.push_back(std::move(section));
  return file;
}

class UndoManagerTest : public ::testing::Test {
 protected:
  UndoManagerTest() {
    bed.app.folders.undo = kUndo;
    bed.app.folders.windows = "C:\\Windows\\";
    bed.files.CreateDirectories(kUndo);
    manager.Create();
  }

  void AddUndo(std::string_view name, std::string_view bytes) {
    bed.files.AddFile(std::string(kUndo) + "\\" + std::string(name), bytes);
  }

  // Shows the window modally and runs `steps` on it while it is open.
  void WithWindow(const std::function<void()>& steps) {
    bed.host.WhenShown("UndoManager", [&](Form& form) {
      steps();
      form.Close();
    });
    bed.host.ShowModal(manager);
  }

  // Scripts the next confirmation's answer and records the next message.
  void AnswerConfirmation(bool yes) {
    bed.host.WhenShown("ConfirmationDialog", [yes](Form& form) {
      HeadlessHost::Click(form, yes ? "Button1Label" : "Button2Label");
    });
  }
  void CaptureMessage() {
    bed.host.WhenShown("InformationDialog", [this](Form& form) {
      messages.push_back(form.Get("InfoLabel").text);
      form.Close();
    });
  }

  std::string Value(std::string_view key, std::string_view name) {
    return bed.app.registry.ReadRegString(RegRoot::CurrentUser, "Software\\" + std::string(key),
                                          name);
  }

  Control& List() { return manager.Get("FList"); }
  std::string Preview() { return manager.Get("PreViewList").text; }
  void Select(int index) {
    List().selectedIndex = index;
    List().onClick();
  }

  test::UiTestBed bed;
  MemoryRegeditLauncher regedit{bed.files, bed.system, bed.registry};
  UndoManager manager{bed.ui, regedit};
  std::vector<std::string> messages;
};

TEST_F(UndoManagerTest, ListsOnlyRegFilesAndPreviewsTheFirst) {
  AddUndo("b.reg", "second");
  AddUndo("a.reg", "first");
  AddUndo("notes.txt", "not an undo file");
  WithWindow([&] {
    EXPECT_EQ(List().items, (std::vector<std::string>{"a.reg", "b.reg"}));
    EXPECT_EQ(List().itemChecked, (std::vector<bool>{false, false}));
    EXPECT_EQ(List().selectedIndex, 0);
    EXPECT_EQ(Preview(), "first");
    EXPECT_EQ(manager.Get("Label2").text, kUndo);
    EXPECT_FALSE(manager.UndoBusy);
    EXPECT_EQ(bed.host.Pumps(), 2);  // once per listed file

    ASSERT_TRUE(HeadlessHost::Click(manager, "CheckLabel"));
    EXPECT_EQ(List().itemChecked, (std::vector<bool>{true, true}));
    ASSERT_TRUE(HeadlessHost::Click(manager, "UnCheckLabel"));
    EXPECT_EQ(List().itemChecked, (std::vector<bool>{false, false}));

    Select(1);
    EXPECT_EQ(Preview(), "second");
    // A file that vanished leaves the preview empty.
    bed.files.RemoveFile(std::string(kUndo) + "\\a.reg");
    Select(0);
    EXPECT_EQ(Preview(), "");
  });
  EXPECT_EQ(bed.host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(manager.caption, " Korvane Undo");
}

TEST_F(UndoManagerTest, CheckMarksDoNotSurviveAReshow) {
  AddUndo("a.reg", "x");
  WithWindow([&] { HeadlessHost::Click(manager, "CheckLabel"); });
  WithWindow([&] { EXPECT_EQ(List().itemChecked, std::vector<bool>{false}); });
}

TEST_F(UndoManagerTest, PreviewDecodesEachByteOrderMarkAndTheAnsiCodePage) {
  const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Caf\xC3\xA9]";
  AddUndo("1.reg", Utf16Le(text));
  AddUndo("2.reg", Utf16Be(text));
  AddUndo("3.reg", "\xEF\xBB\xBF" + text);
  AddUndo("4.reg", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Caf\xE9]");  // Windows-1252
  WithWindow([&] {
    ASSERT_EQ(List().items.size(), 4u);
    EXPECT_EQ(Preview(), text);
    Select(1);
    EXPECT_EQ(Preview(), text);
    Select(2);
    EXPECT_EQ(Preview(), text);
    Select(3);
    EXPECT_EQ(Preview(), "REGEDIT4\r\n[HKEY_CURRENT_USER\\Caf\xC3\xA9]");
  });
}

TEST_F(UndoManagerTest, SaveAsWritesThePreviewAsUtf16WithByteOrderMark) {
  AddUndo("ansi.reg", "REGEDIT4\r\n\"Name\"=\"Caf\xE9\"");
  bed.host.AnswerSaveFile("");  // cancelled: nothing written
  bed.host.AnswerSaveFile("C:\\Saved\\copy.txt");
  bed.files.CreateDirectories("C:\\Saved");
  WithWindow([&] {
    ASSERT_TRUE(HeadlessHost::Click(manager, "Button1Label"));
    EXPECT_FALSE(bed.files.FileExists("C:\\Saved\\copy.txt"));
    ASSERT_TRUE(HeadlessHost::Click(manager, "Button1Label"));
  });
  std::string saved;
  ASSERT_TRUE(bed.files.ReadAll("C:\\Saved\\copy.txt", saved));
  EXPECT_EQ(saved, Utf16Le("REGEDIT4\r\n\"Name\"=\"Caf\xC3\xA9\""));
}

TEST_F(UndoManagerTest, SaveAsFailureIsToldToTheUser) {
  AddUndo("a.reg", "x");
  bed.host.AnswerSaveFile("C:\\Saved\\copy.txt");
  bed.files.SetReadOnly(true);
  CaptureMessage();
  WithWindow([&] { HeadlessHost::Click(manager, "Button1Label"); });
  EXPECT_EQ(messages, std::vector<std::string>{"The file could not be saved !"});
}

TEST_F(UndoManagerTest, ApplyRunsTheEditorPerCheckedFileAndCountsWhatCameBack) {
  AddUndo("one.reg", EncodeRegFile(UndoOf("One", "Path", "C:\\one.exe")));
  AddUndo("skip.reg", EncodeRegFile(UndoOf("Skip", "Path", "C:\\skip.exe")));
  AddUndo("two.reg", EncodeRegFile(UndoOf("Two", "", "C:\\two.exe")));
  AnswerConfirmation(true);
  CaptureMessage();
  WithWindow([&] {
    List().itemChecked = {true, false, true};
    ASSERT_TRUE(HeadlessHost::Click(manager, "Button2Label"));
  });
  ASSERT_EQ(regedit.runs.size(), 2u);
  EXPECT_EQ(regedit.runs[0].program, "C:\\Windows\\regedit.exe");
  EXPECT_EQ(regedit.runs[0].commandLine, std::string(" /s \"") + kUndo + "/one.reg\"");
  EXPECT_EQ(regedit.runs[1].commandLine, std::string(" /s \"") + kUndo + "/two.reg\"");
  EXPECT_EQ(Value("One", "Path"), "C:\\ONE.EXE");  // read back upper-cased
  EXPECT_EQ(Value("Two", ""), "C:\\TWO.EXE");
  EXPECT_EQ(Value("Skip", "Path"), "");
  EXPECT_EQ(messages, std::vector<std::string>{"2 undo applyed !"});
}

TEST_F(UndoManagerTest, ApplyWithoutMarksTakesTheSelectedLine) {
  AddUndo("a.reg", EncodeRegFile(UndoOf("A", "V", "a")));
  AddUndo("b.reg", EncodeRegFile(UndoOf("B", "V", "b")));
  AnswerConfirmation(true);
  CaptureMessage();
  WithWindow([&] {
    Select(1);
    ASSERT_TRUE(HeadlessHost::Click(manager, "Button2Label"));
    EXPECT_EQ(List().itemChecked, (std::vector<bool>{false, true}));
  });
  ASSERT_EQ(regedit.runs.size(), 1u);
  EXPECT_NE(regedit.runs[0].commandLine.find("/b.reg\""), std::string::npos);
  EXPECT_EQ(messages, std::vector<std::string>{"1 undo applyed !"});
}

TEST_F(UndoManagerTest, AnImportThatDidNotTakeIsReportedWithItsKey) {
  AddUndo("lost.reg", EncodeRegFile(UndoOf("Lost", "Path", "C:\\lost.exe")));
  regedit.importNothing = true;  // the editor exits 0 and imports nothing
  AnswerConfirmation(true);
  CaptureMessage();
  WithWindow([&] { HeadlessHost::Click(manager, "Button2Label"); });
  EXPECT_EQ(regedit.runs.size(), 1u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("0 undo applyed !", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("lost.reg"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("HKEY_CURRENT_USER\\Software\\Lost"), std::string::npos)
      << messages[0];
}

TEST_F(UndoManagerTest, AnEditorThatCannotStartOrAnUnreadableFileIsAFailure) {
  AddUndo("bad.reg", "this is not a registry file");
  AddUndo("good.reg", EncodeRegFile(UndoOf("Good", "V", "g")));
  AnswerConfirmation(true);
  CaptureMessage();
  WithWindow([&] {
    HeadlessHost::Click(manager, "CheckLabel");
    HeadlessHost::Click(manager, "Button2Label");
  });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "1 undo applyed !\nNot restored:\nbad.reg");

  regedit.failToStart = true;
  AnswerConfirmation(true);
  CaptureMessage();
  WithWindow([&] {
    Select(1);
    HeadlessHost::Click(manager, "Button2Label");
  });
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "0 undo applyed !\nNot restored:\ngood.reg");
}

TEST_F(UndoManagerTest, AnsweringNoChangesNothingButKeepsTheMark) {
  AddUndo("a.reg", EncodeRegFile(UndoOf("A", "V", "a")));
  AddUndo("b.reg", "x");
  AnswerConfirmation(false);
  AnswerConfirmation(false);
  WithWindow([&] {
    HeadlessHost::Click(manager, "Button2Label");
    EXPECT_EQ(List().itemChecked, (std::vector<bool>{true, false}));
    HeadlessHost::Click(manager, "Button3Label");
  });
  EXPECT_TRUE(regedit.runs.empty());
  EXPECT_EQ(Value("A", "V"), "");
  EXPECT_TRUE(bed.files.FileExists(std::string(kUndo) + "\\a.reg"));
  EXPECT_EQ(bed.host.ShownModally(),
            (std::vector<std::string>{"UndoManager", "ConfirmationDialog", "ConfirmationDialog"}));
}

TEST_F(UndoManagerTest, DeleteRemovesTheCheckedFilesAndRelists) {
  AddUndo("a.reg", "a");
  AddUndo("b.reg", "b");
  AddUndo("c.reg", "c");
  AnswerConfirmation(true);
  CaptureMessage();
  WithWindow([&] {
    List().itemChecked = {true, false, true};
    // One file is already gone: skipped, but still counted.
    bed.files.RemoveFile(std::string(kUndo) + "\\c.reg");
    HeadlessHost::Click(manager, "Button3Label");
    EXPECT_EQ(List().items, std::vector<std::string>{"b.reg"});
    EXPECT_EQ(Preview(), "b");
    EXPECT_TRUE(manager.Get("Button3A").enabled);
  });
  EXPECT_FALSE(bed.files.FileExists(std::string(kUndo) + "\\a.reg"));
  EXPECT_TRUE(bed.files.FileExists(std::string(kUndo) + "\\b.reg"));
  EXPECT_EQ(messages, std::vector<std::string>{"2 undo-files deleted !"});
}

TEST_F(UndoManagerTest, DeletingEveryFileDisablesTheFileButtons) {
  AddUndo("a.reg", "a");
  AnswerConfirmation(true);
  CaptureMessage();
  WithWindow([&] {
    HeadlessHost::Click(manager, "Button3Label");
    EXPECT_TRUE(List().items.empty());
    EXPECT_FALSE(HeadlessHost::Click(manager, "Button2Label"));
  });
  EXPECT_EQ(messages, std::vector<std::string>{"1 undo-files deleted !"});
}

TEST_F(UndoManagerTest, AnEmptyFolderDisablesTheFileButtonsForGood) {
  WithWindow([&] {
    EXPECT_TRUE(List().items.empty());
    EXPECT_EQ(Preview(), "");
    for (const char* part : {"1A", "1B", "1Label", "2A", "2Label", "3A", "3Label"})
      EXPECT_FALSE(manager.Get(std::string("Button") + part).enabled) << part;
    EXPECT_TRUE(manager.Get("Button4Label").enabled);
    EXPECT_FALSE(HeadlessHost::Click(manager, "Button2Label"));
    // A disabled button no longer lights up.
    manager.ButtonMouseMove(2);
    EXPECT_FALSE(manager.ButtonLit(2));
  });
  // Files appearing later are listed, but the buttons stay off.
  AddUndo("late.reg", EncodeRegFile(UndoOf("Late", "V", "x")));
  WithWindow([&] {
    EXPECT_EQ(List().items, std::vector<std::string>{"late.reg"});
    EXPECT_FALSE(HeadlessHost::Click(manager, "Button2Label"));
    EXPECT_FALSE(HeadlessHost::Click(manager, "Button3A"));
  });
  EXPECT_TRUE(regedit.runs.empty());
}

TEST_F(UndoManagerTest, AMissingFolderListsNothing) {
  bed.app.folders.undo = "C:\\Nowhere\\Undo";
  WithWindow([&] {
    EXPECT_TRUE(List().items.empty());
    EXPECT_FALSE(manager.Get("Button1Label").enabled);
    HeadlessHost::Click(manager, "Label3");
  });
  EXPECT_EQ(bed.shell.opened, std::vector<std::string>{"C:\\Nowhere\\Undo"});
}

TEST_F(UndoManagerTest, WhileBusyEveryOtherCommandDoesNothingAndCloseIsRefused) {
  AddUndo("a.reg", EncodeRegFile(UndoOf("A", "V", "a")));
  AddUndo("b.reg", EncodeRegFile(UndoOf("B", "V", "b")));
  AnswerConfirmation(true);
  CaptureMessage();
  bool closedWhileBusy = true;
  WithWindow([&] {
    List().itemChecked = {true, true};
    // The first pump of the Apply loop: the user tries everything else.
    bed.host.OnPump(1, [&] {
      EXPECT_TRUE(manager.UndoBusy);
      HeadlessHost::Click(manager, "Button3Label");   // Delete: no confirmation
      HeadlessHost::Click(manager, "UnCheckLabel");   // marks stay
      HeadlessHost::Click(manager, "Button1Label");   // no save dialog asked
      HeadlessHost::Click(manager, "Label3");         // no folder opened
      Select(1);                                      // preview unchanged
      manager.KeyDown(kKeyEscape);
      HeadlessHost::Click(manager, "Button4Label");
      closedWhileBusy = !manager.Visible();
    });
    HeadlessHost::Click(manager, "Button2Label");
  });
  EXPECT_FALSE(closedWhileBusy);
  EXPECT_EQ(regedit.runs.size(), 2u);
  EXPECT_EQ(messages, std::vector<std::string>{"2 undo applyed !"});
  EXPECT_TRUE(bed.shell.opened.empty());
  EXPECT_TRUE(bed.files.FileExists(std::string(kUndo) + "\\a.reg"));
  EXPECT_EQ(bed.host.ShownModally(),
            (std::vector<std::string>{"UndoManager", "ConfirmationDialog", "InformationDialog"}));
  EXPECT_EQ(bed.host.Errors(), std::vector<std::string>{});
}

TEST_F(UndoManagerTest, FrameDragsAboveTheTitleAndHoverSwapsImagesOnly) {
  AddUndo("a.reg", "a");
  WithWindow([&] {
    manager.position = ScreenPosition{100, 200};
    const int titleTop = manager.Get("ActionLabel").bounds.top;
    EXPECT_TRUE(manager.IsDragPoint(450, 200 + titleTop - 1));
    EXPECT_FALSE(manager.IsDragPoint(150, 200 + titleTop));

    HeadlessHost::MouseMove(manager, "Button2Label");
    EXPECT_TRUE(manager.ButtonLit(2));
    EXPECT_EQ(manager.Get("Button2Label").colour, kBlack);
    HeadlessHost::MouseMove(manager, "Button4A");
    EXPECT_FALSE(manager.ButtonLit(2));
    EXPECT_TRUE(manager.ButtonLit(4));
    HeadlessHost::MouseMove(manager, "WndImage");
    EXPECT_FALSE(manager.ButtonLit(4));

    const Rect& check = manager.Get("CheckLabel").bounds;
    EXPECT_EQ(manager.Get("UnCheckLabel").bounds.left, check.Right() + 10);
  });
}

TEST_F(UndoManagerTest, TextsComeFromTheLanguageFile) {
  bed.files.WriteAtomic("C:\\Korvane\\German.ini",
                        "[Buttons]\nUndo=Rueckgaengig\nApply=Anwenden\nCheck all=Alle waehlen\n"
                        "[Undo]\nLocation=Ordner\nSaveAs=Speichern\n");
  OpenLanguageFile(bed.app, "C:\\Korvane\\German.ini");
  UndoManager german(bed.ui, regedit);
  german.Create();
  EXPECT_EQ(german.Get("ActionLabel").text, "Rueckgaengig");
  EXPECT_EQ(german.Get("Label1").text, "Ordner");
  EXPECT_EQ(german.Get("Button1Label").text, "Speichern");
  EXPECT_EQ(german.Get("Button2Label").text, "Anwenden");
  EXPECT_EQ(german.Get("Button3Label").text, "Delete");
  EXPECT_EQ(german.Get("Label3").text, "Open folder");
  EXPECT_GT(german.Get("UnCheckLabel").bounds.left, manager.Get("UnCheckLabel").bounds.left);
}

}  // namespace
}  // namespace korvane
