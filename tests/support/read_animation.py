#!/usr/bin/python3
# Reads an animated (or still) WebP or GIF with Pillow, an independent decoder, the way an image
# viewer plays it: every frame composed onto the canvas as RGBA. Prints what it found as JSON:
#   {"format", "width", "height", "frames", "animated", "loop" (null without a loop count),
#    "durations" (ms per frame), "disposals" (a GIF's disposal method per frame, else null)}
# and writes the frames' RGBA bytes, one after the other, to RAW.
#   /usr/bin/python3 tests/support/read_animation.py FILE RAW
# Exit status: 0 when read, 1 when Pillow cannot read the file, 2 when Pillow is missing.
import json
import sys

try:
    from PIL import Image
except ImportError:
    sys.stderr.write("read_animation.py: Pillow is not installed (python3-pil; run scripts/setup.sh)\n")
    sys.exit(2)


def main(path, raw_path):
    try:
        image = Image.open(path)
    except Exception as error:  # Pillow names what it could not read
        sys.stderr.write("read_animation.py: cannot read %s: %s\n" % (path, error))
        return 1
    count = getattr(image, "n_frames", 1)
    durations = []
    disposals = []
    with open(raw_path, "wb") as raw:
        for i in range(count):
            image.seek(i)
            image.load()  # the frame's duration is known once it is decoded
            durations.append(image.info.get("duration"))
            disposals.append(getattr(image, "disposal_method", None))
            raw.write(image.convert("RGBA").tobytes())
    report = {
        "format": image.format,
        "width": image.width,
        "height": image.height,
        "frames": count,
        "animated": bool(getattr(image, "is_animated", False)),
        "loop": image.info.get("loop"),
        "durations": durations,
        "disposals": disposals,
    }
    print(json.dumps(report))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write("usage: read_animation.py FILE RAW\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
