<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Messages</name>
    <message>
        <source>Title %1 can not be convert, click &apos;Ok&apos; button continue.</source>
        <translation>Titel %1 kann nicht konvertiert werden; mit &quot;OK&quot; geht es weiter.</translation>
    </message>
    <message>
        <source>Cannot open the folder &quot;%1&quot;: no file manager answered</source>
        <translation>Der Ordner &quot;%1&quot; kann nicht geöffnet werden: kein Dateimanager hat geantwortet</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Incomplete: %1</source>
        <translation>Unvollständig: %1</translation>
    </message>
    <message>
        <source>Done: %1</source>
        <translation>Fertig: %1</translation>
    </message>
    <message>
        <source>Stopped at %1 %</source>
        <translation>Angehalten bei %1 %</translation>
    </message>
    <message>
        <source>Stopped at %1 % — Resume</source>
        <translation>Angehalten bei %1 % — Fortsetzen</translation>
    </message>
    <message>
        <source>Please select the files you want to rip!</source>
        <translation>Bitte wählen Sie die Dateien aus, die konvertiert werden sollen!</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Übersprungen</translation>
    </message>
    <message>
        <source>Source file not found</source>
        <translation>Quelldatei nicht gefunden</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Warten...</translation>
    </message>
    <message>
        <source>Cannot write into the output folder &quot;%1&quot;: %2</source>
        <translation>In den Ausgabeordner &quot;%1&quot; kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Elapsed time: %1   Remaining time: %2</source>
        <translation>Verstrichene Zeit: %1   Restzeit: %2</translation>
    </message>
    <message>
        <source>Your profiles in %1 cannot be read (%2).</source>
        <translation>Ihre Profile in %1 können nicht gelesen werden (%2).</translation>
    </message>
    <message>
        <source>You have a profile named &quot;%1&quot; already.</source>
        <translation>Sie haben schon ein Profil namens &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>There is no profile named &quot;%1&quot;.</source>
        <translation>Es gibt kein Profil namens &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>In %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Cannot read %1.</source>
        <translation>%1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>A profile needs a name.</source>
        <translation>Ein Profil braucht einen Namen.</translation>
    </message>
    <message>
        <source>The saved job list could not be read (%1).
It stays as %2; the list starts empty.</source>
        <translation>Die gespeicherte Auftragsliste konnte nicht gelesen werden (%1).
Sie bleibt als %2; die Liste beginnt leer.</translation>
    </message>
    <message>
        <source>The saved job list could not be read (%1).
It was kept as %2; the list starts empty.</source>
        <translation>Die gespeicherte Auftragsliste konnte nicht gelesen werden (%1).
Sie wurde als %2 aufbewahrt; die Liste beginnt leer.</translation>
    </message>
    <message>
        <source>This file was left out:
%1</source>
        <translation>Diese Datei wurde ausgelassen:
%1</translation>
    </message>
    <message>
        <source>These files were left out:
%1</source>
        <translation>Diese Dateien wurden ausgelassen:
%1</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Same as source</source>
        <translation>Wie Quelle</translation>
    </message>
    <message>
        <source>Smart Fit</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Keep original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Normalize -16 LUFS</source>
        <translation>Normalisieren -16 LUFS</translation>
    </message>
    <message>
        <source>Normalize -23 LUFS</source>
        <translation>Normalisieren -23 LUFS</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>Höchste</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>Niedrigste</translation>
    </message>
    <message>
        <source>1 Channel Mono</source>
        <translation>1 Kanal Mono</translation>
    </message>
    <message>
        <source>2 Channels Stereo</source>
        <translation>2 Kanäle Stereo</translation>
    </message>
    <message>
        <source>6 Channels</source>
        <translation>6 Kanäle</translation>
    </message>
    <message>
        <source>8 Channels</source>
        <translation>8 Kanäle</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>%1, kept as a track</source>
        <translation>%1, als Spur behalten</translation>
    </message>
    <message>
        <source>%1, burned into the picture</source>
        <translation>%1, ins Bild eingebrannt</translation>
    </message>
    <message>
        <source>[kept] %1</source>
        <translation>[behalten] %1</translation>
    </message>
    <message>
        <source>[burned] %1</source>
        <translation>[eingebrannt] %1</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Qovinta is running but did not answer.</source>
        <translation>Qovinta läuft, hat aber nicht geantwortet.</translation>
    </message>
    <message>
        <source> These files were not opened:
</source>
        <translation> Diese Dateien wurden nicht geöffnet:
</translation>
    </message>
</context>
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
        <translation>Zurücksetzen</translation>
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
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Web video</source>
        <translation>Webvideo</translation>
    </message>
    <message>
        <source>Mobile video</source>
        <translation>Handyvideo</translation>
    </message>
    <message>
        <source>Digital video</source>
        <translation>Digitalvideo</translation>
    </message>
    <message>
        <source>Video disc</source>
        <translation>Video-Disc</translation>
    </message>
    <message>
        <source>Video CD</source>
        <translation>Video-CD</translation>
    </message>
    <message>
        <source>Lossless audio</source>
        <translation>Verlustfrei</translation>
    </message>
    <message>
        <source>Windows video</source>
        <translation>Windows-Video</translation>
    </message>
    <message>
        <source>Media video</source>
        <translation>Medienvideo</translation>
    </message>
    <message>
        <source>Media audio</source>
        <translation>Medienaudio</translation>
    </message>
    <message>
        <source>H.264 video</source>
        <translation>H.264-Video</translation>
    </message>
    <message>
        <source>H.265 video</source>
        <translation>H.265-Video</translation>
    </message>
    <message>
        <source>Fits 10 MB</source>
        <translation>Passt in 10 MB</translation>
    </message>
    <message>
        <source>Fits 16 MB</source>
        <translation>Passt in 16 MB</translation>
    </message>
    <message>
        <source>Fits 25 MB</source>
        <translation>Passt in 25 MB</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschnitt</translation>
    </message>
    <message>
        <source>Effect</source>
        <translation>Effekte</translation>
    </message>
    <message>
        <source>Loading DVD</source>
        <translation>DVD wird geladen</translation>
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
        <source>Tip</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message>
        <source>Open DVD Error! Code=003</source>
        <translation>Fehler beim Öffnen der DVD! Code=003</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Remove the item from the list?</source>
        <translation>Den Eintrag aus der Liste entfernen?</translation>
    </message>
    <message>
        <source>Remove all %1 items from the list?</source>
        <translation>Alle %1 Einträge aus der Liste entfernen?</translation>
    </message>
    <message>
        <source>
(&quot;Undo&quot; in the list&apos;s menu brings them back.)</source>
        <translation>
(„Rückgängig“ im Menü der Liste holt sie zurück.)</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Stop one item of the batch; the others go on</source>
        <translation>Einen Eintrag des Stapels anhalten; die anderen laufen weiter</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Nothing left to skip</source>
        <translation>Nichts mehr zu überspringen</translation>
    </message>
    <message>
        <source>This item cannot be skipped alone: it is a part of the merged file, or it has ended.</source>
        <translation>Dieser Eintrag kann nicht allein übersprungen werden: Er ist Teil der zusammengefügten Datei oder schon beendet.</translation>
    </message>
    <message>
        <source>Batch time left: </source>
        <translation>Restzeit des Stapels: </translation>
    </message>
    <message>
        <source>Video: After loading video(s), current DVD items will be removed.</source>
        <translation>Video: Nach dem Laden von Videos werden die aktuellen DVD-Einträge entfernt.</translation>
    </message>
    <message>
        <source>Loading %1 of %2</source>
        <translation>Lade %1 von %2</translation>
    </message>
    <message>
        <source>Add subtitle file</source>
        <translation>Untertiteldatei hinzufügen</translation>
    </message>
    <message>
        <source>Subtitles (*.srt *.ass *.ssa *.vtt)</source>
        <translation>Untertitel (*.srt *.ass *.ssa *.vtt)</translation>
    </message>
    <message>
        <source>Partly checked: deinterlace when the video is interlaced</source>
        <translation>Teilweise angekreuzt: Deinterlacing, wenn das Video im Zeilensprung vorliegt</translation>
    </message>
    <message>
        <source>A conversion is running. Stop it and exit?</source>
        <translation>Eine Konvertierung läuft. Anhalten und beenden?</translation>
    </message>
    <message>
        <source>Unable to write to %1
The job list is not saved until it can be written.</source>
        <translation>In %1 kann nicht geschrieben werden.
Die Auftragsliste wird erst gespeichert, wenn das wieder möglich ist.</translation>
    </message>
    <message>
        <source>These sources are gone since the list was saved; their items stay, unchecked:</source>
        <translation>Diese Quellen fehlen seit dem Speichern der Liste; ihre Einträge bleiben, nicht angekreuzt:</translation>
    </message>
    <message>
        <source>My profiles</source>
        <translation>Meine Profile</translation>
    </message>
    <message>
        <source>Right button: My profiles</source>
        <translation>Rechte Maustaste: Meine Profile</translation>
    </message>
    <message>
        <source>Save as my profile...</source>
        <translation>Als eigenes Profil speichern...</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>Exportieren...</translation>
    </message>
    <message>
        <source>Import...</source>
        <translation>Importieren...</translation>
    </message>
    <message>
        <source>%1 profile(s) added to My profiles.</source>
        <translation>%1 Profil(e) zu „Meine Profile“ hinzugefügt.</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Encoder:</source>
        <translation>Encoder:</translation>
    </message>
    <message>
        <source>Bit Rate:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>Frame Rate:</source>
        <translation>Bildrate:</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Bildformat:</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>Kanäle:</translation>
    </message>
    <message>
        <source>Sample Rate:</source>
        <translation>Abtastrate:</translation>
    </message>
    <message>
        <source>Volume:</source>
        <translation>Lautst.:</translation>
    </message>
    <message>
        <source>Norm:</source>
        <translation>Norm:</translation>
    </message>
    <message>
        <source>Subtitle:</source>
        <translation>Untertitel:</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Fit into:</source>
        <translation>Grenze:</translation>
    </message>
    <message>
        <source>Deinterlace</source>
        <translation>Deinterlacing</translation>
    </message>
    <message>
        <source>Merge into one file</source>
        <translation>Zusammenfügen</translation>
    </message>
    <message>
        <source>Please click &quot;Load DVD or Load Video&quot; to start.</source>
        <translation>Bitte klicken Sie auf &quot;DVD laden oder Video laden&quot;, um zu beginnen.</translation>
    </message>
    <message>
        <source>No Action</source>
        <translation>Nichts tun</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Open Destination Folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>Exit and Open Destinaltion Folder</source>
        <translation>Beenden und Zielordner öffnen</translation>
    </message>
    <message>
        <source>Restart Computer</source>
        <translation>Computer neu starten</translation>
    </message>
    <message>
        <source>Shut Down</source>
        <translation>Herunterfahren</translation>
    </message>
    <message>
        <source>1.After activate the &quot;Merge into one file&quot;, all of selected items <byte value="xd"/>  will be merged to one video file. <byte value="xd"/>2.If you have used video cutting, this function will be disabled.</source>
        <translation>1. Ist „Zusammenfügen“ aktiviert, werden alle ausgewählten Einträge <byte value="xd"/>  zu einer Videodatei zusammengefügt. <byte value="xd"/>2. Wurde ein Video geschnitten, ist diese Funktion abgeschaltet.</translation>
    </message>
    <message>
        <source>Select Output Folder</source>
        <translation>Ausgabeordner wählen</translation>
    </message>
    <message>
        <source>Add subtitle file…</source>
        <translation>Untertiteldatei hinzufügen…</translation>
    </message>
    <message>
        <source>Save as my profile</source>
        <translation>Als eigenes Profil speichern</translation>
    </message>
    <message>
        <source>A name for the panel&apos;s settings:</source>
        <translation>Ein Name für die Einstellungen des Bereichs:</translation>
    </message>
    <message>
        <source>Rename my profile</source>
        <translation>Eigenes Profil umbenennen</translation>
    </message>
    <message>
        <source>The new name:</source>
        <translation>Der neue Name:</translation>
    </message>
    <message>
        <source>Delete your profile &quot;%1&quot;?</source>
        <translation>Ihr Profil &quot;%1&quot; löschen?</translation>
    </message>
    <message>
        <source>Import profiles</source>
        <translation>Profile importieren</translation>
    </message>
    <message>
        <source>Error, picture has not been saved.</source>
        <translation>Fehler, das Bild wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>Select output folder</source>
        <translation>Ausgabeordner wählen</translation>
    </message>
    <message>
        <source>Open output folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>Tips</source>
        <translation>Hinweise</translation>
    </message>
    <message>
        <source>Other Video Files *.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts</source>
        <translation>Andere Videodateien *.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts</translation>
    </message>
    <message>
        <source>Audio Files *.mp3;*.flac;*.wav;*.m4a;*.aac;*.ac3;*.ogg;*.opus;*.mka;*.wma;*.aiff;*.au;*.amr</source>
        <translation>Audiodateien *.mp3;*.flac;*.wav;*.m4a;*.aac;*.ac3;*.ogg;*.opus;*.mka;*.wma;*.aiff;*.au;*.amr</translation>
    </message>
    <message>
        <source>All Supported Video Files  *.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS</source>
        <translation>Alle unterstützten Videodateien  *.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS</translation>
    </message>
    <message>
        <source>All Files *.*</source>
        <translation>Alle Dateien *.*</translation>
    </message>
</context>
<context>
    <name>TFormUninstall</name>
    <message>
        <source>Are you sure you want to completely remove Qovinta and all of it&apos;s components?</source>
        <translation>Möchten Sie Qovinta und alle seine Bestandteile wirklich vollständig entfernen?</translation>
    </message>
    <message>
        <source>Uninstall error!</source>
        <translation>Fehler beim Deinstallieren!</translation>
    </message>
    <message>
        <source>Qovinta Runing，Can&apos;t Uninstall!</source>
        <translation>Qovinta läuft und kann nicht deinstalliert werden!</translation>
    </message>
    <message>
        <source>Qovinta was successfully removed from your computer.</source>
        <translation>Qovinta wurde von Ihrem Computer entfernt.</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Qovinta Uninstall</source>
        <translation>Qovinta deinstallieren</translation>
    </message>
    <message>
        <source>Uninstall Status</source>
        <translation>Stand der Deinstallation</translation>
    </message>
    <message>
        <source>Please wait while Qovinta is removed from your computer.</source>
        <translation>Bitte warten, Qovinta wird von Ihrem Computer entfernt.</translation>
    </message>
    <message>
        <source>Uninstall Qovinta...</source>
        <translation>Qovinta wird deinstalliert...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TForm_EDIT</name>
    <message>
        <source>The title less than 1 second, can not be edit and play.</source>
        <translation>Der Titel ist kürzer als 1 Sekunde und kann nicht bearbeitet und abgespielt werden.</translation>
    </message>
    <message>
        <source>Title loading failed.</source>
        <translation>Der Titel konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Flip vertical</source>
        <translation>Vertikal spiegeln</translation>
    </message>
    <message>
        <source>Mirror horizontal</source>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <source>Rotate 90° clockwise</source>
        <translation>Um 90° im Uhrzeigersinn drehen</translation>
    </message>
    <message>
        <source>Start time：</source>
        <translation>Startzeit：</translation>
    </message>
    <message>
        <source>End time：</source>
        <translation>Endzeit：</translation>
    </message>
    <message>
        <source>Cutted time：</source>
        <translation>Schnittlänge：</translation>
    </message>
    <message>
        <source>Initialization failed, please reinstall! Code=004</source>
        <translation>Initialisierung fehlgeschlagen, bitte neu installieren! Code=004</translation>
    </message>
    <message>
        <source>Initialization failed, please reinstall! Code=005</source>
        <translation>Initialisierung fehlgeschlagen, bitte neu installieren! Code=005</translation>
    </message>
    <message>
        <source>Seeking please wait...</source>
        <translation>Suche, bitte warten...</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Links:</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Oben:</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Rechts:</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Unten:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Cut the black bars</source>
        <translation>Schwarze Balken abschneiden</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Brightness：</source>
        <translation>Helligkeit：</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Contrast：</source>
        <translation>Kontrast：</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Saturation：</source>
        <translation>Sättigung：</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mosaik</translation>
    </message>
    <message>
        <source>Mosaic：</source>
        <translation>Mosaik：</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Weichzeichnen</translation>
    </message>
    <message>
        <source>Blur：</source>
        <translation>Weichzeichnen：</translation>
    </message>
    <message>
        <source>Sharpen</source>
        <translation>Schärfen</translation>
    </message>
    <message>
        <source>Sharpen：</source>
        <translation>Schärfen：</translation>
    </message>
    <message>
        <source>Emboss</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>Emboss：</source>
        <translation>Relief：</translation>
    </message>
    <message>
        <source>Noise</source>
        <translation>Rauschen</translation>
    </message>
    <message>
        <source>Noise：</source>
        <translation>Rauschen：</translation>
    </message>
    <message>
        <source>Old Film</source>
        <translation>Alter Film</translation>
    </message>
    <message>
        <source>Old Film：</source>
        <translation>Alter Film：</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Red：</source>
        <translation>Rot：</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Green：</source>
        <translation>Grün：</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Blue：</source>
        <translation>Blau：</translation>
    </message>
    <message>
        <source>Detelecine:</source>
        <translation>Detelecine:</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Restore film frames from 3:2 pulled-down video</source>
        <translation>Filmbilder aus 3:2-Pulldown-Video wiederherstellen</translation>
    </message>
    <message>
        <source>Denoise:</source>
        <translation>Entrauschen:</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Leicht</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Stark</translation>
    </message>
    <message>
        <source>Deblock</source>
        <translation>Entblocken</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>Film</source>
        <translation>Film</translation>
    </message>
</context>
<context>
    <name>TForm_about</name>
    <message>
        <source>About Qovinta</source>
        <translation>Über Qovinta</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>Startseite</translation>
    </message>
    <message>
        <source>Product page</source>
        <translation>Produktseite</translation>
    </message>
</context>
<context>
    <name>TForm_loaddvd</name>
    <message>
        <source>Load DVD</source>
        <translation>DVD laden</translation>
    </message>
    <message>
        <source>Main Movie</source>
        <translation>Hauptfilm</translation>
    </message>
    <message>
        <source>All Movies</source>
        <translation>Alle Filme</translation>
    </message>
    <message>
        <source>Don&apos;t Show it Again</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
</context>
<context>
    <name>TForm_loaddvdprogress</name>
    <message>
        <source>Loading DVD</source>
        <translation>DVD wird geladen</translation>
    </message>
    <message>
        <source>Add:</source>
        <translation>Hinzufügen:</translation>
    </message>
</context>
<context>
    <name>TForm_option</name>
    <message>
        <source>Idle</source>
        <translation>Ruhe</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>Minimal</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Higher</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>Maximal</translation>
    </message>
    <message>
        <source>Every Day</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Every Week</source>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Every Month</source>
        <translation>Monatlich</translation>
    </message>
    <message>
        <source>No Action</source>
        <translation>Nichts tun</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Open Destination Folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>Exit and Open Destinaltion Folder</source>
        <translation>Beenden und Zielordner öffnen</translation>
    </message>
    <message>
        <source>Restart Computer</source>
        <translation>Computer neu starten</translation>
    </message>
    <message>
        <source>Shut Down</source>
        <translation>Herunterfahren</translation>
    </message>
    <message>
        <source>Option</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>CPU Priority</source>
        <translation>CPU-Priorität</translation>
    </message>
    <message>
        <source>Batch Conversion</source>
        <translation>Stapelkonvertierung</translation>
    </message>
    <message>
        <source>The maximum number of batch conversion (1-10) :</source>
        <translation>Höchstzahl gleichzeitiger Konvertierungen (1-10):</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
    <message>
        <source>Play sound when the converting process finished.</source>
        <translation>Einen Ton abspielen, wenn die Konvertierung fertig ist.</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>Check for updates automatically:</source>
        <translation>Nach Updates suchen:</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Jetzt suchen</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TForm_wait</name>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei &quot;%1&quot; kann nicht geöffnet werden. %2</translation>
    </message>
</context>
<context>
    <name>TListView</name>
    <message>
        <source>Source File</source>
        <translation>Quelldatei</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Dauer:</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Title %1</source>
        <translation>Titel %1</translation>
    </message>
    <message>
        <source>Item %1</source>
        <translation>Eintrag %1</translation>
    </message>
    <message>
        <source>Output File Name:</source>
        <translation>Ausgabedatei:</translation>
    </message>
    <message>
        <source>Destination File</source>
        <translation>Zieldatei</translation>
    </message>
    <message>
        <source>Destination: %1</source>
        <translation>Ziel: %1</translation>
    </message>
    <message>
        <source>Unknow</source>
        <translation>Unbekannt</translation>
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
    <message>
        <source>Recent</source>
        <translation>Zuletzt</translation>
    </message>
</context>
</TS>
