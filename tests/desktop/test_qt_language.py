# SPDX-License-Identifier: GPL-3.0-or-later
"""Qt's own texts in the user's language on a real desktop. The harness runs
the game in C.UTF-8; these games run in a Russian session, by LANG with a
generated ru_RU.UTF-8 as a Russian desktop has it, and by LANGUAGE alone as
GNOME sets it, against an English one."""

import subprocess

from velmora_desktop import DesktopTestCase, HarnessError, main, numbers_file, parse_texts, texts_file


def saved_character():
    return {"Save.vn": numbers_file(Level=4, ExperienceNeeded=1000000, NameLeft=120),
            "Save.vt": texts_file(name="Hero", character_class="Monk", race="Orc", guild="Old Guild")}


def compiled_locale(scratch, name="ru_RU.UTF-8"):
    """A directory for LOCPATH holding a Russian locale, as a Russian session
    has one generated; built from the locales package's sources."""
    path = scratch / "locales"
    if not (path / name).is_dir():
        path.mkdir(exist_ok=True)
        language, charmap = name.split(".")
        result = subprocess.run(["localedef", "-i", language, "-f", charmap, str(path / name)],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise HarnessError(f"localedef failed: {result.stderr.strip()} "
                               "(scripts/deps.sh test installs the locales package)")
    return path


class QtLanguageTest(DesktopTestCase):
    # An edit's own menu, opened by the Menu key on the guild's editor; "в" is
    # the mnemonic of Qt's Russian "&Вырезать" (cut), which the English menu
    # does not have, so it cuts the selected guild only when the menu is Russian.
    def rename_through_the_edit_menu(self, env):
        game = self.start_game(saved_character(), env=env)
        game.activate()
        game.key("F2")
        game.key("Menu")
        game.wait_for_popup_menu()
        game.type_text("в")
        game.key("Escape", "Return")
        game.close()
        self.assertEqual(game.wait_exit(), 0)
        return parse_texts(game.read_file("Save.vt"))["Guild"]

    def test_qt_texts_follow_the_locale(self):
        sessions = (
            ("C.UTF-8", {}, "Old Guild"),
            ("LANG=ru_RU.UTF-8", {"LC_ALL": None, "LANG": "ru_RU.UTF-8",
                                  "LOCPATH": str(compiled_locale(self.desktop.scratch))}, ""),
            ("LANGUAGE=ru", {"LANGUAGE": "ru"}, ""),
        )
        for session, env, guild in sessions:
            with self.subTest(session):
                self.assertEqual(self.rename_through_the_edit_menu(env), guild)


if __name__ == "__main__":
    main()
