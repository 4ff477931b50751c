#!/usr/bin/python3
"""Stages the runtime files of a built tree, zips them and builds the MSI.

  package.py BUILD_DIR VERSION OUT_DIR [--msi-only]

Writes OUT_DIR/Korvane-VERSION-win64.zip and OUT_DIR/Korvane-VERSION-win64.msi.
Only what a user needs leaves the build tree: the four programs, the Base data,
the clip, Language files and the help file when the build made them.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import uuid
import zipfile
from xml.sax.saxutils import quoteattr

HERE = pathlib.Path(__file__).resolve().parent
REQUIRED = ["Korvane.exe", "korvanec.exe", "KorvaneBooster.exe", "StopAPI4.dll", "Korvane.avi"]
OPTIONAL = ["Korvane.chm"]
# Component GUIDs follow the installed path, so a file keeps its component
# from one version to the next.
COMPONENT_NAMESPACE = uuid.UUID("5b0f3c2e-8d41-4a7e-9c6b-2e1f7a9d4c80")


def runtime_files(build: pathlib.Path) -> list[str]:
    """Paths relative to the build folder, '/'-separated, in a stable order."""
    missing = [name for name in REQUIRED if not (build / name).is_file()]
    base = build / "Base"
    if not base.is_dir() or not any(p.is_file() for p in base.iterdir()):
        missing.append("Base/")
    if missing:
        sys.exit(f"package: not built in {build}: {', '.join(missing)}")
    files = list(REQUIRED)
    files += [name for name in OPTIONAL if (build / name).is_file()]
    # Language files lie beside the program.
    files += sorted(p.name for p in build.iterdir() if p.is_file() and p.suffix.lower() == ".ini")
    files += sorted("Base/" + p.name for p in base.iterdir() if p.is_file())
    return files


def stage(build: pathlib.Path, files: list[str], into: pathlib.Path) -> None:
    for rel in files:
        target = into / rel
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(build / rel, target)


def write_zip(stage_dir: pathlib.Path, files: list[str], path: pathlib.Path) -> None:
    tmp = path.with_suffix(".zip.part")
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for rel in files:
            z.write(stage_dir / rel, rel)
    os.replace(tmp, path)


def ident(prefix: str, rel: str) -> str:
    # MSI identifiers: letters, digits, '_' and '.', starting with a letter.
    return prefix + uuid.uuid5(COMPONENT_NAMESPACE, rel.lower()).hex[:24]


def files_fragment(files: list[str]) -> str:
    by_dir: dict[str, list[str]] = {}
    for rel in files:
        folder, _, _ = rel.rpartition("/")
        by_dir.setdefault(folder, []).append(rel)
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
             '  <Fragment>', '    <DirectoryRef Id="INSTALLDIR">']

    def components(rels: list[str], indent: str) -> None:
        for rel in rels:
            guid = str(uuid.uuid5(COMPONENT_NAMESPACE, rel.lower())).upper()
            source = quoteattr("$(var.SourceDir)/" + rel)
            lines.append(f'{indent}<Component Id="{ident("c", rel)}" Guid="{guid}">')
            lines.append(f'{indent}  <File Id="{ident("f", rel)}" Name={quoteattr(rel.rpartition("/")[2])} '
                         f'Source={source} KeyPath="yes"/>')
            lines.append(f'{indent}</Component>')

    components(by_dir.pop("", []), "      ")
    for folder, rels in sorted(by_dir.items()):
        if "/" in folder:
            sys.exit(f"package: nested folder {folder} is not supported")
        lines.append(f'      <Directory Id="{ident("d", folder)}" Name={quoteattr(folder)}>')
        components(rels, "        ")
        lines.append('      </Directory>')
    lines += ['    </DirectoryRef>', '  </Fragment>', '  <Fragment>',
              '    <ComponentGroup Id="ProgramFiles">']
    lines += [f'      <ComponentRef Id="{ident("c", rel)}"/>' for rel in files]
    lines += ['    </ComponentGroup>', '  </Fragment>', '</Wix>', '']
    return "\n".join(lines)


def write_msi(stage_dir: pathlib.Path, files: list[str], version: str, path: pathlib.Path,
              work: pathlib.Path) -> None:
    if not shutil.which("wixl") or not shutil.which("msibuild"):
        sys.exit("package: wixl or msibuild not found (Debian packages wixl and msitools; "
                 "scripts/setup.sh)")
    fragment = work / "files.wxs"
    fragment.write_text(files_fragment(files), encoding="utf-8")
    # wixl finds sources only by paths relative to the descriptors.
    shutil.copy(HERE / "korvane.wxs", work / "korvane.wxs")
    tmp = path.with_suffix(".msi.part")
    # One product code per version: a rebuild of the same version installs over
    # itself instead of becoming a second entry beside it.
    product = str(uuid.uuid5(COMPONENT_NAMESPACE, "product " + version)).upper()
    subprocess.run(["wixl", "-a", "x64", "-D", f"Version={version}", "-D", f"ProductCode={product}",
                    "-D", f"SourceDir={stage_dir.relative_to(work)}",
                    "-D", f"BoosterFile={ident('f', 'KorvaneBooster.exe')}", "-o", str(tmp),
                    "korvane.wxs", "files.wxs"], check=True, cwd=work)
    remove_added_files(tmp, files)
    # wixl makes this action deferred and runs it after InstallFinalize, too
    # late for the installed-programs entry: set it right after costing.
    for query in ("UPDATE `CustomAction` SET `Type` = 51 WHERE `Action` = 'SetInstallLocation'",
                  "UPDATE `InstallExecuteSequence` SET `Sequence` = 1001 "
                  "WHERE `Action` = 'SetInstallLocation'"):
        subprocess.run(["msibuild", str(tmp), "-q", query], check=True)
    add_booster_actions(tmp)
    os.replace(tmp, path)


# Custom action types: an exe from the Binary table (2) or an installed file
# (18); its exit code ignored (64); the installer not waiting for it (128);
# deferred into the install script (1024).
BOOSTER_ACTIONS = [
    # (action, type, source, command, condition, before)
    ("CloseBooster", 2 + 64, "BoosterHelper", "/close", "Installed", "InstallValidate"),
    # Also tells the old version's uninstall to come that it is part of an
    # upgrade, where the installer does not (UPGRADINGPRODUCTCODE).
    ("CloseBoosterForUpgrade", 2 + 64, "BoosterHelper", "/upgrade",
     "WIX_UPGRADE_DETECTED AND NOT Installed", "InstallValidate"),
    ("RemoveUserEntries", 2 + 64 + 1024, "BoosterHelper", "/uninstall",
     'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE', "RemoveFiles"),
]


def sequence_of(msi: pathlib.Path) -> dict[str, int]:
    out = subprocess.run(["msiinfo", "export", str(msi), "InstallExecuteSequence"], check=True,
                         capture_output=True, text=True).stdout
    rows = [line.split("\t") for line in out.splitlines()[3:]]
    return {row[0]: int(row[2]) for row in rows if len(row) == 3}


def add_booster_actions(msi: pathlib.Path) -> None:
    """The booster's helper modes around the files it runs from."""
    order = sequence_of(msi)
    queries = []
    for action, kind, source, command, condition, before in BOOSTER_ACTIONS:
        at = order[before]
        earlier = max((n for n in order.values() if n < at), default=0)
        if at - earlier < 2:
            sys.exit(f"package: no room in the sequence before {before}")
        queries.append("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
                       f"VALUES ('{action}', {kind}, '{source}', '{command}')")
        between = (earlier + at) // 2
        queries.append("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
                       f"VALUES ('{action}', '{condition}', {between})")
        order[action] = between
    # wixl marks the file action "no impersonation", which only a deferred one may be.
    queries.append("UPDATE `CustomAction` SET `Type` = 210 WHERE `Action` = 'ResumeBooster'")
    for query in queries:
        subprocess.run(["msibuild", str(msi), "-q", query], check=True)


def remove_added_files(msi: pathlib.Path, files: list[str]) -> None:
    """On uninstall, every file in the program's folders goes, not only ours."""
    folders = {"INSTALLDIR": "", "UpdateFolder": "Update"}
    folders.update({ident("d", rel.rpartition("/")[0]): rel.rpartition("/")[0]
                    for rel in files if "/" in rel})
    queries = []
    for prop, name in folders.items():
        rows = [(f"rf{prop}"[:72], "*")]
        if name:  # the folder itself once empty (INSTALLDIR has its RemoveFolder)
            rows.append((f"rd{prop}"[:72], ""))
        for key, pattern in rows:
            queries.append("INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, "
                           "`DirProperty`, `InstallMode`) VALUES "
                           f"('{key}', 'ProgramFolders', '{pattern}', '{prop}', 2)")
    for query in queries:
        subprocess.run(["msibuild", str(msi), "-q", query], check=True)


def main() -> None:
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    msi_only = "--msi-only" in sys.argv[1:]
    if len(args) != 3:
        sys.exit(__doc__)
    build, version, out = pathlib.Path(args[0]).resolve(), args[1], pathlib.Path(args[2]).resolve()
    parts = version.split(".")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        sys.exit(f"package: version '{version}' is not x.y.z")
    files = runtime_files(build)
    out.mkdir(parents=True, exist_ok=True)
    name = f"Korvane-{version}-win64"
    with tempfile.TemporaryDirectory(prefix="korvane-package-") as tmp:
        work = pathlib.Path(tmp)
        stage_dir = work / "files"
        stage(build, files, stage_dir)
        if not msi_only:
            write_zip(stage_dir, files, out / f"{name}.zip")
            print(out / f"{name}.zip")
        write_msi(stage_dir, files, version, out / f"{name}.msi", work)
        print(out / f"{name}.msi")


if __name__ == "__main__":
    main()
