<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage: velmora [option]
Velmora, an idle role-playing game: a character made once gains
experience every second and levels up while a small window shows its sheet.

The game keeps the character in Save.vn and Save.vt in the folder it is
started in. Started from the application menu, through velmora-launcher,
that folder is $XDG_DATA_HOME/velmora, by default ~/.local/share/velmora.

Options:
</source>
        <translation>Usage: velmora [option]
Velmora, an idle role-playing game: a character made once gains
experience every second and levels up while a small window shows its sheet.

The game keeps the character in Save.vn and Save.vt in the folder it is
started in. Started from the application menu, through velmora-launcher,
that folder is $XDG_DATA_HOME/velmora, by default ~/.local/share/velmora.

Options:
</translation>
    </message>
    <message>
        <source>Try &apos;velmora --help&apos; for more information.</source>
        <translation>Try &apos;velmora --help&apos; for more information.</translation>
    </message>
    <message>
        <source>show this help and exit</source>
        <translation>show this help and exit</translation>
    </message>
    <message>
        <source>show the version and exit</source>
        <translation>show the version and exit</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unexpected argument &apos;%1&apos;</translation>
    </message>
    <message>
        <source>velmora: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); the game needs one for its window
</source>
        <translation>velmora: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); the game needs one for its window
</translation>
    </message>
</context>
<context>
    <name>velmora::ui::CharacterPicture</name>
    <message>
        <source>Портрет персонажа</source>
        <translation>Character portrait</translation>
    </message>
</context>
<context>
    <name>velmora::ui::CreationPanel</name>
    <message>
        <source>Имя:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Класс:</source>
        <translation>Class:</translation>
    </message>
    <message>
        <source>Раса:</source>
        <translation>Race:</translation>
    </message>
    <message>
        <source>Гильдия:</source>
        <translation>Guild:</translation>
    </message>
    <message>
        <source>Гильдия</source>
        <translation>Guild</translation>
    </message>
    <message>
        <source>ГОТОВО!</source>
        <translation>DONE!</translation>
    </message>
    <message>
        <source>Класс</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>Раса</source>
        <translation>Race</translation>
    </message>
</context>
<context>
    <name>velmora::ui::GuildEditor</name>
    <message>
        <source>Гильдия</source>
        <translation>Guild</translation>
    </message>
</context>
<context>
    <name>velmora::ui::MainWindow</name>
    <message>
        <source>Your image from &apos;Char.bmp&apos; here :D</source>
        <translation>Your image from &apos;Char.bmp&apos; here :D</translation>
    </message>
    <message>
        <source>Уровень</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Опыт</source>
        <translation>Experience</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Гильдия</source>
        <translation>Guild</translation>
    </message>
    <message>
        <source>Velmora: an idle role-playing game</source>
        <translation>Velmora: an idle role-playing game</translation>
    </message>
    <message>
        <source>Класс</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>Раса</source>
        <translation>Race</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Скока экспы до левелапа</source>
        <translation>How much XP till lvl up</translation>
    </message>
    <message>
        <source>Опыт до следующего уровня</source>
        <translation>Experience to the next level</translation>
    </message>
    <message>
        <source>Новый уровень %1</source>
        <translation>New level %1</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Опыт %1, %2 %</source>
        <translation>Experience %1, %2 %</translation>
    </message>
    <message>
        <source>Опыт %1 из %2, %3 %</source>
        <translation>Experience %1 of %2, %3 %</translation>
    </message>
</context>
<context>
    <name>velmora::ui::NameStyleDialog</name>
    <message>
        <source>Красный</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Зелёный</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Синий</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Цвет и размер имени</source>
        <translation>Name colour and size</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
</context>
<context>
    <name>velmora::ui::SheetCommands</name>
    <message>
        <source>Переименовать гильдию</source>
        <translation>Rename guild</translation>
    </message>
    <message>
        <source>Цвет и размер имени…</source>
        <translation>Name colour and size…</translation>
    </message>
</context>
</TS>
