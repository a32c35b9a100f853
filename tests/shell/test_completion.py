"""The bash completion offers what the program's own usage lists, and the manual page
names every capture area and save target: a name added to the program and forgotten in
either shows up here. Run with PICTARO_BIN and PICTARO_SOURCE set (ctest does)."""
import os
import re
import subprocess
import tempfile
import unittest

BIN = os.environ.get("PICTARO_BIN", "build/pictaro")
SOURCE = os.environ.get("PICTARO_SOURCE", ".")
COMPLETION = os.path.join(SOURCE, "packaging", "pictaro.bash")
MANUAL = os.path.join(SOURCE, "docs", "pictaro.1.scd")


def usage():
    text = subprocess.run([BIN, "--help"], capture_output=True, text=True, check=True).stdout
    switches = re.search(r"^Usage: pictaro \[(.*)\]$", text, re.M).group(1)
    switches = [s.split()[0] for s in switches.split(" | ")]
    areas = re.search(r"^\s+--area (\S+)$", text, re.M).group(1).split("|")
    targets = re.search(r"^\s+--to (\S+)$", text, re.M).group(1).split("|")
    return switches, areas, targets


def complete(*words, cwd=None):
    """What the completion offers for `pictaro WORDS...`, the last word being the one
    completed, with the words split as bash splits them."""
    script = (f"source {COMPLETION}\n"
              'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _pictaro\n'
              'printf "%s\\n" "${COMPREPLY[@]}"\n')
    result = subprocess.run(["bash", "-c", script, "bash", "pictaro", *words],
                            capture_output=True, text=True, cwd=cwd, check=True)
    return sorted(filter(None, result.stdout.split("\n")))


class CompletionTest(unittest.TestCase):
    def test_offers_the_usage_lists(self):
        switches, areas, targets = usage()
        cases = [
            ([""], switches),
            (["--c"], ["--capture"]),
            (["--capture", "--area", ""], areas),
            (["--capture", "--to", ""], targets),
            (["--capture", "--to", "c"], [t for t in targets if t.startswith("c")]),
            # "--area=" as bash splits it.
            (["--capture", "--area", "=", ""], areas),
            (["--capture", "--to", "=", "m"], [t for t in targets if t.startswith("m")]),
            # Each option once; nothing after other switches or after --delay.
            (["--capture", ""], ["--area", "--delay", "--folder", "--to"]),
            (["--capture", "--area", "screen", "--to=png", "--"], ["--delay", "--folder"]),
            (["--capture", "--to", "=", "png", "--area", "region", ""], ["--delay", "--folder"]),
            (["--capture", "--delay", ""], []),
            (["/start", ""], []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(complete(*words), sorted(expected))

    def test_folder_offers_folders_only(self):
        with tempfile.TemporaryDirectory() as home:
            os.mkdir(os.path.join(home, "shots"))
            os.mkdir(os.path.join(home, "shop"))
            open(os.path.join(home, "shore.png"), "w").close()
            self.assertEqual(complete("--capture", "--folder", "sho", cwd=home), ["shop", "shots"])

    def test_manual_page_names_every_area_and_target(self):
        with open(MANUAL, encoding="utf-8") as f:
            manual = f.read()
        _, areas, targets = usage()
        for name in areas + targets:
            with self.subTest(name=name):
                self.assertIn(f"*{name}*", manual)


if __name__ == "__main__":
    unittest.main()
