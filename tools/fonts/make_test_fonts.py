#!/usr/bin/python3
"""Font files for the text engine's tests, made from Debian's DejaVu fonts with fontTools.

    make_test_fonts.py <out folder>

families/  a font folder to scan: a collection, a restricted face, a family of four weights,
           a hidden family, a variable font, upper-case and mixed-case extensions, a broken file
big/       a 7 MB single-face file
names/     faces whose PostScript names need filtering
"""
import shutil
import sys
from pathlib import Path

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.ttCollection import TTCollection

DEJAVU = Path("/usr/share/fonts/truetype/dejavu")
VARIABLE = Path("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf")


def face(source, family, weight=None, fs_selection=None, fs_type=None, ps_name=None):
    font = TTFont(DEJAVU / source)
    name = font["name"]
    for record in list(name.names):
        if record.nameID in (1, 4, 16):
            record.string = family
    if ps_name is not None:
        name.removeNames(nameID=6)
        name.setName(ps_name, 6, 3, 1, 0x409)
    os2 = font["OS/2"]
    if weight is not None:
        os2.usWeightClass = weight
    if fs_selection is not None:
        os2.fsSelection = fs_selection
    if fs_type is not None:
        os2.fsType = fs_type
    return font


def main(out):
    out = Path(out)
    if out.exists():
        shutil.rmtree(out)
    families = out / "families"
    (families / "weights").mkdir(parents=True)
    (families / "upper").mkdir()

    collection = TTCollection()
    collection.fonts = [TTFont(DEJAVU / "DejaVuSans.ttf"), TTFont(DEJAVU / "DejaVuSans-Bold.ttf")]
    collection.save(families / "pair.ttc")

    face("DejaVuSerif.ttf", "Corvane Restricted", fs_type=2).save(families / "restricted.ttf")
    face("DejaVuSans.ttf", "Corvane Weights", 300, 0x40).save(families / "weights" / "a-300.ttf")
    face("DejaVuSans.ttf", "Corvane Weights", 500, 0x40).save(families / "weights" / "b-500.ttf")
    face("DejaVuSans-Bold.ttf", "Corvane Weights", 800, 0x20).save(families / "weights" / "c-800.ttf")
    face("DejaVuSans-Oblique.ttf", "Corvane Weights", 700, 0x01).save(families / "weights" / "d-700i.ttf")
    face("DejaVuSans.ttf", ".Corvane Hidden").save(families / "hidden.ttf")
    face("DejaVuSans.ttf", "Corvane Upper").save(families / "upper" / "UPPER.TTF")
    face("DejaVuSans.ttf", "Corvane Mixed").save(families / "mixed.Ttf")
    shutil.copyfile(VARIABLE, families / "variable.ttf")
    (families / "broken.ttf").write_bytes(b"\x00\x01\x00\x00" + b"\xff" * 64)

    (out / "big").mkdir()
    big = face("DejaVuSans.ttf", "Corvane Big")
    padding = newTable("zzzz")
    padding.data = b"\x00" * 7_000_000
    big["zzzz"] = padding
    big.save(out / "big" / "big.ttf")

    (out / "names").mkdir()
    face("DejaVuSans.ttf", "Corvane Names", ps_name="Corvane Names_Bold Ünï-2").save(out / "names" / "filtered.ttf")
    face("DejaVuSans.ttf", "Corvane Names", ps_name="_ Ü _").save(out / "names" / "dropped.ttf")
    none = face("DejaVuSans.ttf", "Corvane Names")
    none["name"].removeNames(nameID=6)
    none.save(out / "names" / "none.ttf")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
