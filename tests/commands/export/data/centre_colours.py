"""Prints the colour at the centre of every picture of each file, one "R G B" line per
picture: each page of a PDF (rendered by pdftoppm), the merged image of a PSD, a JPEG."""
import pathlib
import subprocess
import sys
import tempfile

from PIL import Image
from psd_tools import PSDImage


def pictures(file):
    if file.endswith(".pdf"):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["/usr/bin/pdftoppm", "-r", "20", "-png", file, folder + "/page"], check=True)
            for page in sorted(pathlib.Path(folder).glob("page*.png")):
                yield Image.open(page).convert("RGB")
    elif file.endswith(".psd"):
        yield PSDImage.open(file).topil().convert("RGB")
    else:
        yield Image.open(file).convert("RGB")


for file in sys.argv[1:]:
    for picture in pictures(file):
        print(*picture.getpixel((picture.width // 2, picture.height // 2)))
