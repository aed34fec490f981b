"""Prints what a PSD reader sees in a file: size, resolution, guides, the layer tree and the
mean difference between the stored merged image and a reference picture."""
import sys

from PIL import Image, ImageChops, ImageStat
from psd_tools import PSDImage
from psd_tools.constants import Resource

psd = PSDImage.open(sys.argv[1])
print("size", psd.width, psd.height)
resolution = psd.image_resources.get_data(Resource.RESOLUTION_INFO)
# Stored as 16.16 fixed point.
print("dpi", resolution.horizontal / 65536, resolution.vertical / 65536)
guides = psd.image_resources.get_data(Resource.GRID_AND_GUIDES_INFO)
print("guides", " ".join(f"{'v' if direction == 0 else 'h'}{location / 32:g}" for location, direction in guides.data))


def walk(layers, depth):
    for layer in layers:
        print(
            "layer",
            "  " * depth + layer.name,
            "group" if layer.is_group() else "pixels",
            "visible" if layer.visible else "hidden",
            layer.opacity,
            layer.blend_mode.value.decode() if isinstance(layer.blend_mode.value, bytes) else layer.blend_mode.value,
        )
        if layer.is_group():
            walk(layer, depth + 1)


walk(psd, 0)
merged = psd.topil().convert("RGB")
reference = Image.open(sys.argv[2]).convert("RGB")
print("merged_same_size", merged.size == reference.size)
diff = ImageStat.Stat(ImageChops.difference(merged, reference)).mean
print("merged_diff_small", max(diff) < 4.0)
