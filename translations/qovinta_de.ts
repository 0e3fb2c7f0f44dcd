<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Skin</name>
    <message>
        <source>Load DVD</source>
        <translation>DVD laden</translation>
    </message>
    <message>
        <source>Add Video</source>
        <translation>Video hinzufügen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Danach</translation>
    </message>
    <message>
        <source>More settings</source>
        <translation>Mehr Einstellungen</translation>
    </message>
    <message>
        <source>Fewer settings</source>
        <translation>Weniger Einstellungen</translation>
    </message>
    <message>
        <source>Reset All</source>
        <translation>Alles zurücksetzen</translation>
    </message>
    <message>
        <source>Video &amp; DVD Converter</source>
        <translation>Video- &amp; DVD-Konverter</translation>
    </message>
    <message>
        <source>OUTPUT SETTINGS</source>
        <translation>AUSGABE-EINSTELLUNGEN</translation>
    </message>
    <message>
        <source>Welcome to Qovinta</source>
        <translation>Willkommen bei Qovinta</translation>
    </message>
    <message>
        <source>Convert videos and DVDs for any device in three steps.</source>
        <translation>Videos und DVDs in drei Schritten für jedes Gerät konvertieren.</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Press “Load DVD” for a disc or “Add Video” for files.</source>
        <translation>„DVD laden“ für eine Disc, „Video hinzufügen“ für Dateien.</translation>
    </message>
    <message>
        <source>Choose a format</source>
        <translation>Format wählen</translation>
    </message>
    <message>
        <source>Click the Output Format bar and pick a device or a file type.</source>
        <translation>Auf die Leiste „Ausgabeformat“ klicken und ein Gerät oder einen Dateityp wählen.</translation>
    </message>
    <message>
        <source>Press Convert. Finished files go to the output folder.</source>
        <translation>„Konvertieren“ drücken. Fertige Dateien kommen in den Ausgabeordner.</translation>
    </message>
    <message>
        <source>Tip: Edit trims, crops and adds effects to the selected item.</source>
        <translation>Tipp: „Bearbeiten“ schneidet, beschneidet und versieht das gewählte Element mit Effekten.</translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation>Wird gestartet …</translation>
    </message>
    <message>
        <source>Version 0.1</source>
        <translation>Version 0.1</translation>
    </message>
    <message>
        <source>About Qovinta</source>
        <translation>Über Qovinta</translation>
    </message>
    <message>
        <source>Video &amp; DVD Converter · Version 0.1</source>
        <translation>Video- &amp; DVD-Konverter · Version 0.1</translation>
    </message>
    <message>
        <source>Built on Qt, FFmpeg, SDL and libdvdread.</source>
        <translation>Gebaut mit Qt, FFmpeg, SDL und libdvdread.</translation>
    </message>
    <message>
        <source>Please wait…</source>
        <translation>Bitte warten …</translation>
    </message>
    <message>
        <source>Qovinta is working on it.</source>
        <translation>Qovinta arbeitet daran.</translation>
    </message>
    <message>
        <source>ITEMS</source>
        <translation>ELEMENTE</translation>
    </message>
    <message>
        <source>ORIGINAL</source>
        <translation>ORIGINAL</translation>
    </message>
    <message>
        <source>PREVIEW</source>
        <translation>VORSCHAU</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Output Format:</source>
        <translation>Ausgabeformat:</translation>
    </message>
    <message>
        <source>Output Folder:</source>
        <translation>Ausgabeordner:</translation>
    </message>
    <message>
        <source>Help Content</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>No web browser could be started to show the help. It is the file %1.</source>
        <translation>Es konnte kein Webbrowser gestartet werden, um die Hilfe zu zeigen. Sie ist die Datei %1.</translation>
    </message>
    <message>
        <source>Email Support</source>
        <translation>E-Mail an den Support</translation>
    </message>
    <message>
        <source>No mail program could be started. Write to %1.</source>
        <translation>Es konnte kein E-Mail-Programm gestartet werden. Schreiben Sie an %1.</translation>
    </message>
    <message>
        <source>Product Info</source>
        <translation>Produktinformationen</translation>
    </message>
    <message>
        <source>No web browser could be started. The page is %1.</source>
        <translation>Es konnte kein Webbrowser gestartet werden. Die Seite ist %1.</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>No DVD Device found</source>
        <translation>Kein DVD-Laufwerk gefunden</translation>
    </message>
    <message>
        <source>Select DVD Device</source>
        <translation>DVD-Laufwerk wählen</translation>
    </message>
    <message>
        <source>Select DVD Folder</source>
        <translation>DVD-Ordner wählen</translation>
    </message>
    <message>
        <source>Select ISO File</source>
        <translation>ISO-Datei wählen</translation>
    </message>
    <message>
        <source>Fewer settings</source>
        <translation>Weniger Einstellungen</translation>
    </message>
    <message>
        <source>More settings</source>
        <translation>Mehr Einstellungen</translation>
    </message>
    <message>
        <source>ISO Files(*.iso) (*.iso);;All Files(*.*) (*)</source>
        <translation>ISO-Dateien (*.iso) (*.iso);;Alle Dateien (*.*) (*)</translation>
    </message>
    <message>
        <source>Load DVD</source>
        <translation>DVD laden</translation>
    </message>
    <message>
        <source>Choose the DVD source</source>
        <translation>DVD-Quelle wählen</translation>
    </message>
    <message>
        <source>Add Video</source>
        <translation>Video hinzufügen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Sound on</source>
        <translation>Ton ein</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Schnappschuss</translation>
    </message>
    <message>
        <source>Snapshot format and folder</source>
        <translation>Format und Ordner der Schnappschüsse</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Choose the output folder</source>
        <translation>Ausgabeordner wählen</translation>
    </message>
    <message>
        <source>Open the output folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>When finished</source>
        <translation>Wenn fertig</translation>
    </message>
    <message>
        <source>Output Format</source>
        <translation>Ausgabeformat</translation>
    </message>
    <message>
        <source>Job list</source>
        <translation>Auftragsliste</translation>
    </message>
    <message>
        <source>Output Folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Stop the conversion? Files not yet finished are removed.</source>
        <translation>Die Konvertierung anhalten? Noch nicht fertige Dateien werden entfernt.</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
</context>
<context>
    <name>TProfileMenu</name>
    <message>
        <source>Find a profile</source>
        <translation>Profil suchen</translation>
    </message>
    <message>
        <source>No profile matches.</source>
        <translation>Kein Profil passt.</translation>
    </message>
    <message>
        <source>%1 profiles match; the first %2 are shown.</source>
        <translation>%1 Profile passen; die ersten %2 werden gezeigt.</translation>
    </message>
    <message>
        <source>1 profile matches.</source>
        <translation>1 Profil passt.</translation>
    </message>
    <message>
        <source>%1 profiles match.</source>
        <translation>%1 Profile passen.</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profile</translation>
    </message>
</context>
</TS>
