#!/usr/bin/env python3
"""The inventory against small source trees with the faults it must catch."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "inventory.py")
BOM = b"\xef\xbb\xbf"


class Inventory(unittest.TestCase):
    def run_tool(self, sources, *args):
        root = tempfile.mkdtemp()
        os.makedirs(os.path.join(root, "src"))
        for name, text in sources.items():
            with open(os.path.join(root, "src", name), "w", encoding="utf-8") as f:
                f.write(text)
        result = subprocess.run([sys.executable, TOOL, "--root", root, *args],
                                capture_output=True, text=True)
        return root, result

    def language_file(self, root, text):
        path = os.path.join(root, "Test.ini")
        with open(path, "wb") as f:
            f.write(BOM + text.encode("utf-8"))
        return path

    def test_collects_every_form_and_writes_english(self):
        root, result = self.run_tool({"a.cpp": '''
            x = ui_.Text("Page1", "Hint",
                         "two " "parts");  // ui_.Text("Old", "Gone", "comment")
            y = ReadText(context, "page1", "Summary", " blank");
            const TextId days[1] = {TextId{"Schedule", "Day1", "Sunday"}};
            std::string Text(std::string_view key, std::string_view english) const {
              return ReadText(context_, "Update", key, english);
            }
            z = Text("Connect", "Connect to");'''})
        self.assertEqual(result.returncode, 0, result.stderr)
        out = os.path.join(root, "English.ini")
        subprocess.run([sys.executable, TOOL, "--root", root, "--write", out], check=True,
                       capture_output=True)
        with open(out, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(BOM))
        text = data[3:].decode("utf-8")
        for line in ("[Page1]", "Hint=two parts", 'Summary=" blank"', "Day1=Sunday",
                     "[Update]", "Connect=Connect to"):
            self.assertIn(line + "\r\n", text)
        self.assertNotIn("Gone", text)
        self.assertEqual(text.count("[Page1]"), 1)  # "page1" is the same section

    def test_faults_in_the_code(self):
        for source, message in (
                ('a = ui_.Text("S", "Key", "One!"); b = ui_.Text("s", "KEY", "One !");',
                 "two defaults"),
                ('a = ui_.Text("S", "Day" + std::to_string(i), names[i]);', "literals")):
            result = self.run_tool({"a.cpp": source})[1]
            self.assertNotEqual(result.returncode, 0, source)
            self.assertIn(message, result.stderr)

    def test_faults_in_a_language_file(self):
        code = {"a.cpp": 'a = ui_.Text("S", "Key", "Text"); b = ui_.Text("S", "Pad", " x");'}
        root, _ = self.run_tool(code)
        for text, message in (("[S]\r\nKey=Wort\r\n", "missing [S] Pad"),
                              ('[s]\r\nkey=Wort\r\npad=" y"\r\nOld=z\r\n', "Old is used nowhere"),
                              ("[S]\r\nKey=Wort\r\nPad= y\r\n", "lost the blanks")):
            result = self.run_tool(code, "--check", self.language_file(root, text))[1]
            self.assertNotEqual(result.returncode, 0, text)
            self.assertIn(message, result.stderr)
        good = self.language_file(root, '[s]\r\nkey=Wort\r\nPAD=" y"\r\n')
        self.assertEqual(self.run_tool(code, "--check", good)[1].returncode, 0)


if __name__ == "__main__":
    unittest.main()
