# Imports one glTF file into an empty Blender scene (blender -b --factory-startup --python this
# -- FILE.gltf) and prints, on one line starting with "QV-SUMMARY ", what the import made as
# JSON: per armature its bones; per mesh object its parent, how it is parented (an object, or a
# bone of an armature), its vertex count, image names and world-space bounding box at the
# scene's current frame.
import json
import sys

import bpy
import mathutils
import numpy

# Blender 3.4's glTF importer still names numpy.bool, which Debian's numpy 1.24 no longer has.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

path = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=path)

summary = {"armatures": [], "meshes": []}
for o in bpy.context.scene.objects:
    if o.type == "ARMATURE":
        summary["armatures"].append({"name": o.name, "bones": [b.name for b in o.data.bones]})
    elif o.type == "MESH":
        corners = [o.matrix_world @ mathutils.Vector(c) for c in o.bound_box]
        images = set()
        for m in o.data.materials:
            if m and m.node_tree:
                images.update(n.image.name for n in m.node_tree.nodes if n.type == "TEX_IMAGE" and n.image)
        summary["meshes"].append({
            "name": o.name,
            "parent": o.parent.name if o.parent else None,
            "parent_type": o.parent_type,
            "parent_bone": o.parent_bone,
            "vertices": len(o.data.vertices),
            "images": sorted(images),
            "min": [min(c[i] for c in corners) for i in range(3)],
            "max": [max(c[i] for c in corners) for i in range(3)],
        })
print("QV-SUMMARY " + json.dumps(summary))
