#!/usr/bin/python3
"""Every claim in the README and in docs/ that names one of the programs' messages or an
exit code, checked against the built programs, so that the two cannot drift apart.

- Each claim is a row below: the page, words of the claim as they stand there, and a run
  of the program that shows it (the message on standard error, the exit code). A claim
  about Windows alone, or one that needs memory to run out, names the test that shows
  it, and the words that test checks it by.
- Every paragraph, list item and table row of those pages that names a message or an exit
  code must hold the words of a row: a new claim without a row fails here.
- Every line of the summary that docs/batch.md's table of causes quotes is one of the
  programs' own texts (app/texts.inc).

Usage: docs_claims_test.py KESTRIVEL KESTRIVEL_BATCH SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

NO_FILE = "Error. Please drop file onto application window (drag n' drop)"
NOT_8_BIT = "File is not an 8bit bmp! Click OK to close. .."
NO_NAME = "Cannot make a mask name for this file! Click OK to close. .."
REPLACES = "The mask would replace the dropped file! Click OK to close. .."
NOT_WRITTEN = "Could not write the mask file! Click OK to close. .."
UNKNOWN = "Unknown option -V; --help lists the options"
SUMMARY = None  # the batch's summary: its exit code alone is the claim

# What marks a claim about a message or an exit code.
CLAIM = re.compile(r"drag n' drop|8bit bmp|Cannot make a mask name|would replace the dropped "
                   r"file|Could not write the mask file|Unknown option|exit code|exits with|"
                   r"The mask is written", re.IGNORECASE)

LONG = "n" * 250 + ".bmp"  # with trim count -4 its mask's name is 260 bytes: too long


def runs(page, words, *cases):
    """A claim shown by runs: each case (program, settings, inputs, message, exit code)."""
    return {"page": page, "words": words, "cases": cases}


def elsewhere(page, words, test, shown_by):
    """A claim another test shows: `test` (a path in the sources) holds `shown_by`."""
    return {"page": page, "words": words, "test": test, "shown_by": shown_by}


K, B = "kestrivel", "kestrivel-batch"
CLAIMS = [
    runs("README.md", "| Error. Please drop file onto application window (drag n' drop) | "
         "started without a file | 0 |", (K, None, [], NO_FILE, 0)),
    runs("README.md", "| File is not an 8bit bmp! Click OK to close. .. | not an 8-bit bitmap, "
         "or not readable | 0 |",
         (K, None, ["art/deep_c.bmp"], NOT_8_BIT, 0), (K, None, ["art/gone_c.bmp"], NOT_8_BIT, 0)),
    runs("README.md", "| Cannot make a mask name for this file! Click OK to close. .. | no dot "
         "in the name, or the trim count cuts outside it | 1 |",
         (K, None, ["art/nodot"], NO_NAME, 1), (K, "9", ["art/a_c.bmp"], NO_NAME, 1)),
    runs("README.md", "| The mask would replace the dropped file! Click OK to close. .. | the "
         "mask's name is the dropped file itself | 1 |", (K, "2", ["prog/wallo8.bmp"], REPLACES, 1)),
    runs("README.md", "| Could not write the mask file! Click OK to close. .. | read-only "
         "folder, full disk, name too long",
         (K, "-4", ["art/" + LONG], NOT_WRITTEN, 1)),
    runs("README.md", "| Unknown option -V; --help lists the options | an argument that starts "
         "with `-` names no file | 1 |", (K, None, ["-V"], UNKNOWN, 1), (B, None, ["-V"], UNKNOWN, 1)),
    runs("README.md", "exits with 0 only when every input got its mask",
         (B, None, ["art/a_c.bmp"], SUMMARY, 0), (B, None, ["art/a_c.bmp", "art/deep_c.bmp"], SUMMARY, 1)),
    runs("docs/formats.md", 'gets "Cannot make a mask name for this file!" (exit code 1)',
         (K, None, ["art/nodot"], NO_NAME, 1), (K, None, ["art"], NO_NAME, 1)),
    runs("docs/formats.md", 'Anything else gets "File is not an 8bit bmp!"',
         (K, None, ["art/deep_c.bmp"], NOT_8_BIT, 0), (K, None, ["art/gone_c.bmp"], NOT_8_BIT, 0),
         (K, None, ["art/pipe.bmp"], NOT_8_BIT, 0), (K, None, ["art/my.folder"], NOT_8_BIT, 0)),
    runs("docs/formats.md", 'gives no mask name ("Cannot make a mask name for this file!")',
         (K, "7", ["art/a_c.bmp"], NO_NAME, 1)),
    runs("docs/reliability.md", "such a path whose name has no dot gets",
         (K, None, ["art/pipe"], NO_NAME, 1), (K, None, ["art/pipe.bmp"], NOT_8_BIT, 0)),
    elsewhere("docs/reliability.md", "the exit code is 1, and no temporary file is left",
              "tests/memory_test.cpp", "EXPECT_EQ(exit_code, 1);"),
    elsewhere("docs/reliability.md", 'Should even that not fit, the one message is',
              "tests/memory_test.cpp", '"message: Could not write the mask file! Click OK to close. .."'),
    elsewhere("docs/reliability.md", "Held past the wait, the mask is reported",
              "tests/windows_cli_test.sh", "Could not replace the mask: the file there is open"),
    elsewhere("README.md", "| The mask is written. The file that had its name was no mask of this "
              "program, and is kept as NAME.~1~. Click OK to close. .. |", "tests/cli_test.cpp",
              "program, and is kept as wall_o8.bmp.~1~. Click OK to close. .."),
    elsewhere("docs/batch.md", "`kestrivel` says so in its one message, and still exits with 0",
              "tests/cli_test.cpp", "AFileThatIsNoMaskIsKeptAsideAndNamed"),
    runs("docs/batch.md", "The exit code is 0 when every input got its mask, else 1",
         (B, None, ["art/a_c.bmp"], SUMMARY, 0), (B, None, ["art/deep_c.bmp"], SUMMARY, 1)),
    runs("docs/batch.md", 'a file it cannot read is "not an 8bit bmp"',
         (K, None, ["art/gone_c.bmp"], NOT_8_BIT, 0), (K, "-4", ["art/" + LONG], NOT_WRITTEN, 1)),
    elsewhere("docs/windows.md", "the exit code is always the batch's own",
              "tests/windows_progress_test.sh", "exit code 0, the batch's own"),
    elsewhere("docs/windows.md", "no summary waits for an answer no one will give: the exit code",
              "tests/windows_progress_test.sh", '"$how: exit code 1"'),
    elsewhere("docs/windows.md", "0 at a summary of a batch whose every input got",
              "tests/windows_progress_test.sh", '"logoff at the summary: exit code 0, every file got its mask'),
    elsewhere("docs/development.md", "on a message or an exit code run against the program",
              "tests/docs_claims_test.py", "CLAIMS = ["),
    elsewhere("docs/development.md", "each with the batch's own exit code",
              "tests/windows_progress_test.sh", "exit code 0, the batch's own"),
]


def paragraphs(text):
    """The page's paragraphs, list items and table rows, each as one line of words."""
    parts, current = [], []
    for line in text.splitlines():
        stripped = line.strip()
        starts_item = stripped.startswith(("- ", "| ")) or re.match(r"\d+\. ", stripped)
        if not stripped or stripped.startswith("#") or starts_item:
            if current:
                parts.append(" ".join(current))
            current = []
        if stripped and not stripped.startswith("#"):
            current.append(stripped)
    if current:
        parts.append(" ".join(current))
    return parts


def program_texts(source_dir):
    """Every text of app/texts.inc's list, adjacent literals joined."""
    with open(os.path.join(source_dir, "app", "texts.inc"), encoding="utf-8") as f:
        table = f.read()
    texts = []
    string = r'((?:\s*"(?:[^"\\]|\\.)*"\s*)+)'
    entries = re.findall(r'X\(k\w+, \d,' + string + r'\)', table)
    for heading, cure in re.findall(r'R\(k\w+,' + string + ',' + string + r'\)', table):
        entries += [heading, cure]
    for entry in entries:
        literal = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', entry))
        texts.append(literal.replace('\\"', '"').replace("\\\\", "\\").replace("\\n", "\n"))
    return texts


def prepare(scratch, kestrivel, batch, settings):
    """A program folder and the inputs the runs name."""
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    prog, art = os.path.join(scratch, "prog"), os.path.join(scratch, "art")
    os.makedirs(prog)
    os.makedirs(art)
    shutil.copy(kestrivel, os.path.join(prog, "kestrivel"))
    shutil.copy(batch, os.path.join(prog, "kestrivel-batch"))
    with open(SPRITE, "rb") as f:
        sprite = f.read()
    deep = sprite[:28] + b"\x18" + sprite[29:]
    for name, data in (("a_c.bmp", sprite), ("deep_c.bmp", deep), ("nodot", sprite), (LONG, sprite)):
        with open(os.path.join(art, name), "wb") as f:
            f.write(data)
    with open(os.path.join(prog, "wallo8.bmp"), "wb") as f:
        f.write(sprite)
    os.mkfifo(os.path.join(art, "pipe.bmp"))
    os.mkfifo(os.path.join(art, "pipe"))
    os.makedirs(os.path.join(art, "my.folder"))
    if settings is not None:
        with open(os.path.join(prog, "vaskel_variable.ini"), "w") as f:
            f.write(settings + "\n")


def main():
    global SPRITE
    kestrivel, batch, source_dir = (os.path.abspath(a) for a in sys.argv[1:4])
    SPRITE = os.path.join(source_dir, "samples", "sprite_c.bmp")
    failures, checked = [], 0
    pages = {}
    for claim in CLAIMS:
        page = pages.setdefault(claim["page"], open(os.path.join(source_dir, claim["page"]),
                                                    encoding="utf-8").read())
        if claim["words"] not in " ".join(page.split()):
            failures.append(f"{claim['page']} no longer says: {claim['words']}")
            continue
        if "test" in claim:
            with open(os.path.join(source_dir, claim["test"]), encoding="utf-8") as f:
                if claim["shown_by"] not in f.read():
                    failures.append(f"{claim['test']} no longer shows: {claim['words']}")
            checked += 1
            continue
        for program, settings, inputs, message, code in claim["cases"]:
            with tempfile.TemporaryDirectory() as scratch:
                prepare(os.path.join(scratch, "s"), kestrivel, batch, settings)
                cwd = os.path.join(scratch, "s")
                env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
                run = subprocess.run([os.path.join(cwd, "prog", program)] + inputs, cwd=cwd,
                                     capture_output=True, text=True, env=env, timeout=60)
                checked += 1
                said = run.stderr.strip()
                label = f"{claim['page']}: {claim['words'][:60]}: {program} {' '.join(inputs)[:40]}"
                if run.returncode != code:
                    failures.append(f"{label}: exit code {run.returncode}, not {code}")
                if message is not None and said != f"KESTRIVEL: {message}":
                    failures.append(f"{label}: said {said!r}")
    # Every claim on every page has its row.
    for name in ["README.md"] + ["docs/" + n for n in sorted(os.listdir(os.path.join(source_dir, "docs")))
                                 if n.endswith(".md")]:
        with open(os.path.join(source_dir, name), encoding="utf-8") as f:
            text = f.read()
        words = [c["words"] for c in CLAIMS if c["page"] == name]
        for part in paragraphs(text):
            if CLAIM.search(part) and not part.startswith("| Message |") and \
                    not any(w in part for w in words):
                failures.append(f"{name}: a claim with no row here: {part[:120]}")
    # The table of causes quotes the programs' own lines.
    texts = program_texts(source_dir)
    with open(os.path.join(source_dir, "docs", "batch.md"), encoding="utf-8") as f:
        batch_page = f.read()
    table = batch_page[batch_page.index("| cause | line in the summary |"):].split("\n\n")[0]
    for row in table.splitlines()[2:]:
        cells = [c.strip() for c in row.strip("|").split(" | ")]
        for line in cells[-1].split(" / "):
            quoted = line.replace("\\|", "|").replace("`", "")
            # Where the program says a number (%s), the page says N or M.
            shape = re.sub(r"\b[NM]\b", "%s", quoted)
            checked += 1
            if not any(t.startswith(shape) for t in texts):
                failures.append(f"docs/batch.md quotes a line the program does not say: {quoted}")
    for failure in failures:
        print("FAILED:", failure)
    print(f"{checked} checked, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
