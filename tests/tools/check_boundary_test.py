#!/usr/bin/env python3
"""The boundary script against small trees: each kind of breach is reported with its file and
line and fails the run; a clean tree and the real tree pass."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-boundary")


def run(root):
    r = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
    return r.returncode, r.stdout


def tree(files):
    root = tempfile.mkdtemp()
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    return root


CLEAN = {
    "engine/include/eng/core/Log.h": "#pragma once\n#include <string>\n",
    "engine/core/Log.cpp": '#include "eng/core/Log.h"\n#include "engine/core/Private.h"\n#include <SDL2/SDL.h>\n#include <unistd.h>\n',
    "game/core/SaveData.cpp": '#include "game/core/SaveData.h"\n#include "eng/core/Log.h"\n#include <vector>\n',
    "app/main.cpp": '#include "game/Startup.h"\n',
    "tools/check-save.cpp": "#include <sqlite3.h>\n#include <sys/stat.h>\n",
    "tools/soak.cpp": '#include "eng/core/Engine.h"\n#include <unistd.h>\n',
}


class Boundary(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run(tree(CLEAN))
        self.assertEqual(code, 0, out)

    def test_each_breach_is_named_with_file_and_line(self):
        cases = [
            ("engine/core/Engine.cpp", '#include <vector>\n#include "game/core/GameFlowService.h"\n', "engine/core/Engine.cpp:2", "includes game code"),
            ("game/ui/Hud.cpp", '// the HUD\n#include <SDL2/SDL.h>\n', "game/ui/Hud.cpp:2", "SDL"),
            ("game/core/Prefs.cpp", "#include <sqlite3.h>\n", "game/core/Prefs.cpp:1", "SQLite"),
            ("game/analytics/A.cpp", "\n\n#include <nlohmann/json.hpp>\n", "game/analytics/A.cpp:3", "nlohmann-json"),
            ("app/main.cpp", "#include <btBulletDynamicsCommon.h>\n", "app/main.cpp:1", "Bullet"),
            ("game/crowd/F.cpp", "#include <recastnavigation/DetourCrowd.h>\n", "game/crowd/F.cpp:1", "Recast/Detour"),
            ("game/ui/Overlay.cpp", "#include <imgui.h>\n", "game/ui/Overlay.cpp:1", "ImGui"),
            ("game/ui/Shot.cpp", "#include <stb/stb_image_write.h>\n", "game/ui/Shot.cpp:1", "stb"),
            ("game/fx/Gl.cpp", "#include <epoxy/gl.h>\n", "game/fx/Gl.cpp:1", "GL/epoxy"),
            ("game/track/P.cpp", '#include "engine/physics/ShapeTests.h"\n', "game/track/P.cpp:1", "private engine header"),
            ("game/analytics/C.cpp", "#include <fcntl.h>\n", "game/analytics/C.cpp:1", "calls the system"),
            ("tools/validate-content.cpp", "#include <nlohmann/json.hpp>\n", "tools/validate-content.cpp:1", "nlohmann-json"),
        ]
        for rel, text, where, what in cases:
            with self.subTest(rel=rel):
                files = dict(CLEAN)
                files[rel] = text
                code, out = run(tree(files))
                self.assertEqual(code, 1, out)
                line = next((l for l in out.splitlines() if l.startswith(where + ":")), None)
                self.assertIsNotNone(line, out)
                self.assertIn(what, line)

    def test_the_real_tree_passes(self):
        code, out = run(os.path.join(HERE, "..", ".."))
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
