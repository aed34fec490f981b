#!/usr/bin/python3
"""The carried fonts: copies the 22 faces of the 13 catalog families from the npm packages
under the catalog's file names, checks every face and writes fonts.json and the licence texts.

    make_fonts.py copy  <node_modules/@expo-google-fonts> <out folder>
    make_fonts.py check <fonts folder> [<stamp file>]

`check` is what the build runs over the committed folder: any failed check fails the build.
"""
import json
import shutil
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

# id, display name (= family name), category, cyrillic, licence stem, npm package,
# Google Fonts folder, package file prefix, faces (weight, catalog file name)
CATALOG = [
    ("inter", "Inter", "sans", True, "inter", "inter", "inter", "Inter",
     [(400, "Inter-Regular.ttf"), (700, "Inter-Bold.ttf")]),
    ("roboto", "Roboto", "sans", True, "roboto", "roboto", "roboto", "Roboto",
     [(400, "Roboto-Regular.ttf"), (700, "Roboto-Bold.ttf")]),
    ("open-sans", "Open Sans", "sans", True, "opensans", "open-sans", "opensans", "OpenSans",
     [(400, "OpenSans-Regular.ttf"), (700, "OpenSans-Bold.ttf")]),
    ("montserrat", "Montserrat", "sans", True, "montserrat", "montserrat", "montserrat", "Montserrat",
     [(400, "Montserrat-Regular.ttf"), (700, "Montserrat-Bold.ttf")]),
    ("source-serif-4", "Source Serif 4", "serif", True, "source-serif-4", "source-serif-4", "sourceserif4",
     "SourceSerif4", [(400, "SourceSerif4-Regular.ttf"), (700, "SourceSerif4-Bold.ttf")]),
    ("cormorant-garamond", "Cormorant Garamond", "serif", True, "cormorant-garamond", "cormorant-garamond",
     "cormorantgaramond", "CormorantGaramond",
     [(400, "CormorantGaramond-Regular.ttf"), (700, "CormorantGaramond-Bold.ttf")]),
    ("eb-garamond", "EB Garamond", "serif", True, "ebgaramond", "eb-garamond", "ebgaramond", "EBGaramond",
     [(400, "EBGaramond-Regular.ttf"), (700, "EBGaramond-Bold.ttf")]),
    ("crimson-text", "Crimson Text", "serif", False, "crimson-text", "crimson-text", "crimsontext", "CrimsonText",
     [(400, "CrimsonText-Regular.ttf"), (700, "CrimsonText-Bold.ttf")]),
    ("bebas-neue", "Bebas Neue", "display", False, "bebasneue", "bebas-neue", "bebasneue", "BebasNeue",
     [(400, "BebasNeue-Regular.ttf")]),
    ("abril-fatface", "Abril Fatface", "display", False, "abrilfatface", "abril-fatface", "abrilfatface",
     "AbrilFatface", [(400, "AbrilFatface-Regular.ttf")]),
    ("pacifico", "Pacifico", "script", True, "pacifico", "pacifico", "pacifico", "Pacifico",
     [(400, "Pacifico-Regular.ttf")]),
    ("caveat", "Caveat", "script", True, "caveat", "caveat", "caveat", "Caveat",
     [(400, "Caveat-Regular.ttf"), (700, "Caveat-Bold.ttf")]),
    ("great-vibes", "Great Vibes", "script", True, "greatvibes", "great-vibes", "greatvibes", "GreatVibes",
     [(400, "GreatVibes-Regular.ttf")]),
]

WEIGHT_DIRS = {400: "400Regular", 700: "700Bold"}


def fail(message):
    sys.exit("carried fonts: " + message)


def check_face(path, family, weight):
    data = path.read_bytes()
    if data[:4] != b"\x00\x01\x00\x00":
        fail(f"{path.name}: not a TrueType file (sfnt version {data[:4].hex()})")
    font = TTFont(path)
    if "fvar" in font:
        fail(f"{path.name}: a variable font")
    os2 = font["OS/2"]
    if os2.usWeightClass != weight:
        fail(f"{path.name}: OS/2 weight {os2.usWeightClass}, the catalog says {weight}")
    if os2.fsType != 0:
        fail(f"{path.name}: OS/2 fsType {os2.fsType}")
    names = {font["name"].getDebugName(1), font["name"].getDebugName(16)}
    if family not in names:
        fail(f"{path.name}: family names {sorted(n for n in names if n)}, the catalog says {family!r}")


def manifest():
    fonts = []
    for fid, name, category, cyrillic, stem, _pkg, gdir, _prefix, faces in CATALOG:
        fonts.append({
            "id": fid,
            "displayName": name,
            "family": name,
            "category": category,
            "cyrillic": cyrillic,
            "licenseSpdx": "OFL-1.1",
            "licenseFile": f"licenses/{stem}-OFL.txt",
            "sourceUrl": f"https://github.com/google/fonts/tree/main/ofl/{gdir}",
            "weights": [{"weight": w, "style": "normal", "file": f} for w, f in faces],
        })
    doc = {
        "packageVersion": 2,
        "generatedBy": "fonttools varLib.instancer 4.68.0 (static 400/700 instances)",
        "fonts": fonts,
    }
    return json.dumps(doc, indent=2, ensure_ascii=False) + "\n"


def copy(packages, out):
    out.mkdir(parents=True, exist_ok=True)
    (out / "licenses").mkdir(exist_ok=True)
    for _fid, name, _cat, _cyr, stem, pkg, _gdir, prefix, faces in CATALOG:
        folder = packages / pkg
        for weight, file in faces:
            source = folder / WEIGHT_DIRS[weight] / f"{prefix}_{WEIGHT_DIRS[weight]}.ttf"
            if not source.is_file():
                fail(f"{source} is missing")
            shutil.copyfile(source, out / file)
        licence = folder / "LICENSE_FONT"
        if not licence.is_file():
            fail(f"{licence} is missing")
        shutil.copyfile(licence, out / "licenses" / f"{stem}-OFL.txt")
    (out / "fonts.json").write_text(manifest(), encoding="utf-8")
    check(out)


def check(folder):
    files = set()
    for _fid, name, _cat, _cyr, stem, _pkg, _gdir, _prefix, faces in CATALOG:
        for weight, file in faces:
            check_face(folder / file, name, weight)
            files.add(file)
        if not (folder / "licenses" / f"{stem}-OFL.txt").is_file():
            fail(f"licenses/{stem}-OFL.txt is missing")
    if len(files) != 22:
        fail(f"{len(files)} faces, the catalog carries 22")
    stray = {p.name for p in folder.glob("*.ttf")} - files
    if stray:
        fail(f"faces outside the catalog: {sorted(stray)}")
    if (folder / "fonts.json").read_text(encoding="utf-8") != manifest():
        fail("fonts.json differs from the catalog table (run make_fonts.py copy)")


def main(argv):
    if len(argv) >= 4 and argv[1] == "copy":
        copy(Path(argv[2]), Path(argv[3]))
    elif len(argv) in (3, 4) and argv[1] == "check":
        check(Path(argv[2]))
        if len(argv) == 4:
            Path(argv[3]).write_text("ok\n")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
