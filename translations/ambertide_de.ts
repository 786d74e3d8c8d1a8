<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>OnAirPanel</name>
    <message>
        <source>On air</source>
        <translation>Auf Sendung</translation>
    </message>
    <message>
        <source>Wall card on air</source>
        <translation>Wandkarte auf Sendung</translation>
    </message>
    <message>
        <source>+30 s</source>
        <translation>+30 s</translation>
    </message>
    <message>
        <source>30 seconds more on air</source>
        <translation>30 Sekunden länger auf Sendung</translation>
    </message>
    <message>
        <source>Clear now</source>
        <translation>Jetzt leeren</translation>
    </message>
    <message>
        <source>ON AIR</source>
        <translation>AUF SENDUNG</translation>
    </message>
    <message>
        <source>Nothing on air</source>
        <translation>Nichts auf Sendung</translation>
    </message>
    <message>
        <source>Up next: %1 · %2</source>
        <translation>Als Nächstes: %1 · %2</translation>
    </message>
</context>
<context>
    <name>OnAirTexts</name>
    <message>
        <source>clears in %1</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>clear overdue by %1</source>
        <translation>seit %1 überfällig</translation>
    </message>
    <message>
        <source>Wall: unknown, no contact yet</source>
        <translation>Wand: unbekannt, noch kein Kontakt</translation>
    </message>
    <message>
        <source>Wall: unknown, no contact since %1</source>
        <translation>Wand: unbekannt, kein Kontakt seit %1</translation>
    </message>
</context>
<context>
    <name>OperatorWindow</name>
    <message numerus="yes">
        <source>%n new</source>
        <translation>
            <numerusform>%n neu</numerusform>
            <numerusform>%n neue</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new phone messages</source>
        <translation>
            <numerusform>%n neue Nachricht von Handys</numerusform>
            <numerusform>%n neue Nachrichten von Handys</numerusform>
        </translation>
    </message>
    <message>
        <source>New. %1</source>
        <translation>Neu. %1</translation>
    </message>
</context>
<context>
    <name>QueueRowView</name>
    <message>
        <source>Flagged: %1</source>
        <translation>Markiert: %1</translation>
    </message>
    <message>
        <source>On air</source>
        <translation>Auf Sendung</translation>
    </message>
    <message>
        <source>Up next</source>
        <translation>Als Nächstes</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Table %1, %2: %3</source>
        <translation>Tisch %1, %2: %3</translation>
    </message>
</context>
<context>
    <name>RelativeTime</name>
    <message>
        <source>just now</source>
        <translation>gerade eben</translation>
    </message>
    <message numerus="yes">
        <source>%n min ago</source>
        <translation>
            <numerusform>vor %n Min.</numerusform>
            <numerusform>vor %n Min.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n h ago</source>
        <translation>
            <numerusform>vor %n Std.</numerusform>
            <numerusform>vor %n Std.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Wide wall width</source>
        <translation>Breite der Wide Wall</translation>
    </message>
    <message>
        <source>Wide wall height</source>
        <translation>Höhe der Wide Wall</translation>
    </message>
    <message>
        <source>Wide wall Layer</source>
        <translation>Layer der Wide Wall</translation>
    </message>
    <message>
        <source>Wide wall Slots</source>
        <translation>Slots der Wide Wall</translation>
    </message>
    <message>
        <source>Wide wall Count</source>
        <translation>Anzahl der Wide Wall</translation>
    </message>
    <message>
        <source>Wide wall Clear</source>
        <translation>Leer-Clip der Wide Wall</translation>
    </message>
    <message>
        <source>4K screens Layer</source>
        <translation>Layer der 4K-Bildschirme</translation>
    </message>
    <message>
        <source>4K screens Slots</source>
        <translation>Slots der 4K-Bildschirme</translation>
    </message>
    <message>
        <source>4K screens Count</source>
        <translation>Anzahl der 4K-Bildschirme</translation>
    </message>
    <message>
        <source>4K screens Clear</source>
        <translation>Leer-Clip der 4K-Bildschirme</translation>
    </message>
    <message>
        <source>Text color</source>
        <translation>Textfarbe</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Kontur</translation>
    </message>
    <message>
        <source>Smallest letters (px)</source>
        <translation>Kleinste Buchstaben (px)</translation>
    </message>
    <message>
        <source>Fade (ms)</source>
        <translation>Überblendung (ms)</translation>
    </message>
    <message>
        <source>Auto clear (s)</source>
        <translation>Automatisch leeren (s)</translation>
    </message>
    <message>
        <source>Queue order</source>
        <translation>Reihenfolge der Warteschlange</translation>
    </message>
    <message>
        <source>Flagged words</source>
        <translation>Markierte Wörter</translation>
    </message>
    <message>
        <source>Autoplay gap (ms)</source>
        <translation>Autoplay-Pause (ms)</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>REST port</source>
        <translation>REST-Port</translation>
    </message>
    <message>
        <source>Staff PIN</source>
        <translation>Personal-PIN</translation>
    </message>
    <message>
        <source>Max upload (MB)</source>
        <translation>Max. Upload (MB)</translation>
    </message>
    <message>
        <source>LAN port</source>
        <translation>LAN-Port</translation>
    </message>
    <message>
        <source>Newest first</source>
        <translation>Neueste zuerst</translation>
    </message>
    <message>
        <source>Oldest first</source>
        <translation>Älteste zuerst</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Resolume&apos;s webserver must be enabled under Preferences &gt; Webserver.</source>
        <translation>Der Webserver von Resolume muss unter Preferences &gt; Webserver eingeschaltet sein.</translation>
    </message>
    <message>
        <source>Before doors open</source>
        <translation>Vor dem Einlass</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Layer</source>
        <translation>Layer</translation>
    </message>
    <message>
        <source>Slots</source>
        <translation>Slots</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Anzahl</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leer-Clip</translation>
    </message>
    <message>
        <source>Messages whose letters on the wall come out smaller are pointed out before they air. 0: a tenth of the wall&apos;s height.</source>
        <translation>Nachrichten, deren Buchstaben auf der Wand kleiner ausfallen, werden vor dem Senden gekennzeichnet. 0: ein Zehntel der Wandhöhe.</translation>
    </message>
    <message>
        <source>Templates, one a line</source>
        <translation>Vorlagen, eine pro Zeile</translation>
    </message>
    <message>
        <source>One template a line; ____ marks the blank the cursor goes to.</source>
        <translation>Eine Vorlage pro Zeile; ____ markiert die Lücke, in die der Cursor springt.</translation>
    </message>
    <message>
        <source>Phone messages need approval</source>
        <translation>Nachrichten von Handys brauchen eine Freigabe</translation>
    </message>
    <message>
        <source>word, another word</source>
        <translation>Wort, noch ein Wort</translation>
    </message>
    <message>
        <source>A phone message with one of these words waits for approval whatever the setting above. Separate them with commas.</source>
        <translation>Eine Nachricht von einem Handy mit einem dieser Wörter wartet immer auf Freigabe, wie auch immer die Einstellung darüber steht. Trennen Sie die Wörter mit Kommas.</translation>
    </message>
    <message>
        <source>Autoplay the queue, oldest first</source>
        <translation>Warteschlange automatisch abspielen, älteste zuerst</translation>
    </message>
    <message>
        <source>The settings were changed elsewhere while this sheet was open: the fields show the stored values, except where you typed.</source>
        <translation>Die Einstellungen wurden anderswo geändert, während dieses Fenster offen war: Die Felder zeigen die gespeicherten Werte, außer dort, wo Sie etwas eingegeben haben.</translation>
    </message>
    <message>
        <source>Enter the seconds for Auto clear (s), for example 180 or 2.5.</source>
        <translation>Geben Sie die Sekunden für „Automatisch leeren (s)“ ein, zum Beispiel 180 oder 2.5.</translation>
    </message>
    <message>
        <source>Enter a whole number for %1.</source>
        <translation>Geben Sie für %1 eine ganze Zahl ein.</translation>
    </message>
    <message>
        <source>Max upload (MB) is too large.</source>
        <translation>Max. Upload (MB) ist zu groß.</translation>
    </message>
    <message>
        <source>Resolume</source>
        <translation>Resolume</translation>
    </message>
    <message>
        <source>Wide wall</source>
        <translation>Wide Wall</translation>
    </message>
    <message>
        <source>4K screens</source>
        <translation>4K-Bildschirme</translation>
    </message>
    <message>
        <source>Card style</source>
        <translation>Kartenstil</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Vorlagen</translation>
    </message>
    <message>
        <source>Approval and autoplay</source>
        <translation>Freigabe und Autoplay</translation>
    </message>
    <message>
        <source>LAN</source>
        <translation>LAN</translation>
    </message>
</context>
<context>
    <name>ShowAttention</name>
    <message>
        <source>New message from table %1</source>
        <translation>Neue Nachricht von Tisch %1</translation>
    </message>
    <message numerus="yes">
        <source>%n new phone messages</source>
        <translation>
            <numerusform>%n neue Nachricht von Handys</numerusform>
            <numerusform>%n neue Nachrichten von Handys</numerusform>
        </translation>
    </message>
    <message>
        <source>Needs approval: %1</source>
        <translation>Wartet auf Freigabe: %1</translation>
    </message>
    <message>
        <source>Latest, from table %1: %2</source>
        <translation>Neueste, von Tisch %1: %2</translation>
    </message>
    <message>
        <source>What the wall shows is unknown until contact returns.</source>
        <translation>Was die Wand zeigt, ist unbekannt, bis der Kontakt zurückkehrt.</translation>
    </message>
</context>
<context>
    <name>StatusBadge</name>
    <message>
        <source>queued</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>live</source>
        <translation>live</translation>
    </message>
    <message>
        <source>canceled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>expired</source>
        <translation>abgelaufen</translation>
    </message>
    <message>
        <source>deleted</source>
        <translation>gelöscht</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>held</source>
        <translation>zurückgehalten</translation>
    </message>
    <message>
        <source>Status: %1</source>
        <translation>Status: %1</translation>
    </message>
</context>
<context>
    <name>StatusTexts</name>
    <message>
        <source>connecting</source>
        <translation>verbindet</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>verbunden</translation>
    </message>
    <message>
        <source>unreachable</source>
        <translation>nicht erreichbar</translation>
    </message>
    <message>
        <source>invalid</source>
        <translation>ungültig</translation>
    </message>
    <message>
        <source>Resolume: not contacted yet</source>
        <translation>Resolume: noch nicht erreicht</translation>
    </message>
    <message>
        <source>Resolume: %1</source>
        <translation>Resolume: %1</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>nichts</translation>
    </message>
    <message>
        <source>card</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>other clip</source>
        <translation>anderer Clip</translation>
    </message>
    <message>
        <source>clear</source>
        <translation>leer</translation>
    </message>
    <message>
        <source>Wall: %1</source>
        <translation>Wand: %1</translation>
    </message>
    <message>
        <source>4K: %1</source>
        <translation>4K: %1</translation>
    </message>
    <message>
        <source> · Table %1: “%2”</source>
        <translation> · Tisch %1: „%2“</translation>
    </message>
    <message>
        <source>Long message: letters on the wall are %1 px tall</source>
        <translation>Lange Nachricht: Die Buchstaben auf der Wand sind %1 px hoch</translation>
    </message>
    <message>
        <source>Autoplay stopped: %1</source>
        <translation>Autoplay gestoppt: %1</translation>
    </message>
    <message>
        <source>Autoplay held</source>
        <translation>Autoplay angehalten</translation>
    </message>
    <message>
        <source>Autoplay on</source>
        <translation>Autoplay an</translation>
    </message>
    <message>
        <source>Autoplay: next in %1</source>
        <translation>Autoplay: nächste in %1</translation>
    </message>
    <message>
        <source> · same as the wall</source>
        <translation> · wie die Wand</translation>
    </message>
</context>
<context>
    <name>ambertide::AutoplayControls</name>
    <message>
        <source>Hold</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Hold autoplay without turning it off</source>
        <translation>Autoplay anhalten, ohne es auszuschalten</translation>
    </message>
    <message>
        <source>Release</source>
        <translation>Fortsetzen</translation>
    </message>
</context>
<context>
    <name>ambertide::BrandSheet</name>
    <message>
        <source>Working</source>
        <translation>Wird ausgeführt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
</context>
<context>
    <name>ambertide::CardPreviewSlot</name>
    <message>
        <source>%1 card preview</source>
        <translation>Kartenvorschau %1</translation>
    </message>
    <message>
        <source>Card renders when the message is sent or previewed</source>
        <translation>Die Karte wird beim Senden oder in der Vorschau gezeichnet</translation>
    </message>
</context>
<context>
    <name>ambertide::EmptyStateView</name>
    <message>
        <source>Queue is empty. Use New Message, with the Ctrl+N keyboard shortcut, to add the first message.</source>
        <translation>Die Warteschlange ist leer. Mit „Neue Nachricht“ oder der Tastenkombination Strg+N fügen Sie die erste Nachricht hinzu.</translation>
    </message>
    <message>
        <source>Select a message, or use New Message (Ctrl+N)</source>
        <translation>Wählen Sie eine Nachricht oder legen Sie eine neue an (Strg+N)</translation>
    </message>
    <message>
        <source>This computer renders the wall and 4K cards and puts them into Resolume.</source>
        <translation>Dieser Computer zeichnet die Karten für Wand und 4K und lädt sie in Resolume.</translation>
    </message>
</context>
<context>
    <name>ambertide::FailurePanel</name>
    <message>
        <source>Ambertide could not start</source>
        <translation>Ambertide konnte nicht starten</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>ambertide::ImportListSheet</name>
    <message>
        <source>Import a list</source>
        <translation>Liste importieren</translation>
    </message>
    <message>
        <source>%1 holds no message the desk would take.</source>
        <translation>%1 enthält keine Nachricht, die das Pult annehmen würde.</translation>
    </message>
    <message numerus="yes">
        <source>%n message(s) from %1 will be queued, in this order:</source>
        <translation>
            <numerusform>%n Nachricht aus %1 wird in die Warteschlange gestellt:</numerusform>
            <numerusform>%n Nachrichten aus %1 werden in dieser Reihenfolge in die Warteschlange gestellt:</numerusform>
        </translation>
    </message>
    <message>
        <source>Messages to import</source>
        <translation>Zu importierende Nachrichten</translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation>… und %1 weitere</translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) will not be imported:</source>
        <translation>
            <numerusform>%n Zeile wird nicht importiert:</numerusform>
            <numerusform>%n Zeilen werden nicht importiert:</numerusform>
        </translation>
    </message>
    <message>
        <source>Lines refused</source>
        <translation>Abgelehnte Zeilen</translation>
    </message>
    <message>
        <source>Line %1: %2 — %3</source>
        <translation>Zeile %1: %2 — %3</translation>
    </message>
    <message numerus="yes">
        <source>%n empty line(s) skipped.</source>
        <translation>
            <numerusform>%n leere Zeile übersprungen.</numerusform>
            <numerusform>%n leere Zeilen übersprungen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Import %1</source>
        <translation>%1 importieren</translation>
    </message>
    <message>
        <source>Import a list of messages</source>
        <translation>Eine Liste von Nachrichten importieren</translation>
    </message>
    <message>
        <source>Message lists (*.csv *.txt);;All files (*)</source>
        <translation>Nachrichtenlisten (*.csv *.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Could not read the selected file.</source>
        <translation>Die gewählte Datei konnte nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>ambertide::ItemDetailView</name>
    <message>
        <source>Wide Wall</source>
        <translation>Wide Wall</translation>
    </message>
    <message>
        <source>3500 × 909 (config)</source>
        <translation>3500 × 909 (Einstellung)</translation>
    </message>
    <message>
        <source>4K</source>
        <translation>4K</translation>
    </message>
    <message>
        <source>3840 × 2160</source>
        <translation>3840 × 2160</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Wall only</source>
        <translation>Nur Wand</translation>
    </message>
    <message>
        <source>Send to the Wide Wall only</source>
        <translation>Nur an die Wide Wall senden</translation>
    </message>
    <message>
        <source>4K only</source>
        <translation>Nur 4K</translation>
    </message>
    <message>
        <source>Send to the 4K only</source>
        <translation>Nur an den 4K-Bildschirm senden</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Approve</source>
        <translation>Freigeben</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Rejected</source>
        <translation>Abgelehnt</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Gelöscht</translation>
    </message>
    <message>
        <source>Table %1</source>
        <translation>Tisch %1</translation>
    </message>
    <message>
        <source>Sent %1</source>
        <translation>Gesendet %1</translation>
    </message>
    <message>
        <source>Replace on air</source>
        <translation>Auf Sendung ersetzen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>AUTO</source>
        <translation>AUTOMATISCH</translation>
    </message>
    <message>
        <source>SIDE</source>
        <translation>NEBENEINANDER</translation>
    </message>
    <message>
        <source>STACKED</source>
        <translation>ÜBEREINANDER</translation>
    </message>
</context>
<context>
    <name>ambertide::MessageEditor</name>
    <message>
        <source>Auto</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Side by side</source>
        <translation>Nebeneinander</translation>
    </message>
    <message>
        <source>Stacked</source>
        <translation>Übereinander</translation>
    </message>
    <message>
        <source>Photo is too large. The limit is %1 MB.</source>
        <translation>Das Foto ist zu groß. Erlaubt sind höchstens %1 MB.</translation>
    </message>
    <message>
        <source>New Message</source>
        <translation>Neue Nachricht</translation>
    </message>
    <message>
        <source>Table / label</source>
        <translation>Tisch / Bezeichnung</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>Attached photo</source>
        <translation>Angehängtes Foto</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Choose photo…</source>
        <translation>Foto wählen…</translation>
    </message>
    <message>
        <source>Edit Message</source>
        <translation>Nachricht bearbeiten</translation>
    </message>
    <message>
        <source>Characters: %1 / 1000</source>
        <translation>Zeichen: %1 / 1000</translation>
    </message>
    <message>
        <source>Replace photo</source>
        <translation>Foto ersetzen</translation>
    </message>
    <message>
        <source>Choose photo</source>
        <translation>Foto wählen</translation>
    </message>
    <message>
        <source>Photos (*.jpg *.jpeg *.png *.webp *.heic *.heif *.JPG *.JPEG *.PNG *.WEBP *.HEIC *.HEIF)</source>
        <translation>Fotos (*.jpg *.jpeg *.png *.webp *.heic *.heif *.JPG *.JPEG *.PNG *.WEBP *.HEIC *.HEIF)</translation>
    </message>
    <message>
        <source>Could not read the selected file.</source>
        <translation>Die gewählte Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Use a JPG, PNG or WebP photo.</source>
        <translation>Bitte ein Foto im Format JPG, PNG oder WebP verwenden.</translation>
    </message>
</context>
<context>
    <name>ambertide::NightExporter</name>
    <message>
        <source>Export the night</source>
        <translation>Abend exportieren</translation>
    </message>
    <message>
        <source>ZIP archives (*.zip)</source>
        <translation>ZIP-Archive (*.zip)</translation>
    </message>
    <message>
        <source>Writing the night&apos;s messages, cards and photos…</source>
        <translation>Nachrichten, Karten und Fotos des Abends werden geschrieben…</translation>
    </message>
    <message>
        <source>Export progress</source>
        <translation>Fortschritt des Exports</translation>
    </message>
    <message>
        <source>The night is exported to %1.</source>
        <translation>Der Abend wurde nach %1 exportiert.</translation>
    </message>
</context>
<context>
    <name>ambertide::OperatorHeader</name>
    <message>
        <source>Queue → Send to LED</source>
        <translation>Warteschlange → an die LED senden</translation>
    </message>
</context>
<context>
    <name>ambertide::OperatorWindow</name>
    <message>
        <source>No messages yet. Use Ctrl+N or the + button to add one.</source>
        <translation>Noch keine Nachrichten. Mit Strg+N oder der Schaltfläche + fügen Sie eine hinzu.</translation>
    </message>
    <message>
        <source>Queue</source>
        <translation>Warteschlange</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>New message</source>
        <translation>Neue Nachricht</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Clear both surfaces</source>
        <translation>Beide Flächen leeren</translation>
    </message>
    <message>
        <source>Clear both surfaces (connects the transparent clips)</source>
        <translation>Beide Flächen leeren (verbindet die transparenten Clips)</translation>
    </message>
    <message>
        <source>Phones</source>
        <translation>Handys</translation>
    </message>
    <message>
        <source>Phones: the join code and the PINs</source>
        <translation>Handys: der Zugangscode und die PINs</translation>
    </message>
    <message>
        <source>Import a list</source>
        <translation>Liste importieren</translation>
    </message>
    <message>
        <source>Import a list of messages (CSV or one a line)</source>
        <translation>Eine Liste von Nachrichten importieren (CSV oder eine pro Zeile)</translation>
    </message>
    <message>
        <source>Export the night</source>
        <translation>Abend exportieren</translation>
    </message>
    <message>
        <source>Export the night: every message, the cards and photos that aired, a contact sheet</source>
        <translation>Abend exportieren: alle Nachrichten, die gezeigten Karten und Fotos und ein Kontaktbogen</translation>
    </message>
    <message>
        <source>Test the wall</source>
        <translation>Wand testen</translation>
    </message>
    <message>
        <source>Test the wall: the test card on both surfaces for 10 s, queue untouched</source>
        <translation>Wand testen: 10 s lang das Testbild auf beiden Flächen, die Warteschlange bleibt unberührt</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Nothing waiting. Shown tonight is below; Ctrl+N adds a new message.</source>
        <translation>Nichts wartet. Darunter steht, was heute gezeigt wurde; Strg+N fügt eine neue Nachricht hinzu.</translation>
    </message>
    <message>
        <source>Needs approval</source>
        <translation>Wartet auf Freigabe</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cleared</source>
        <translation>Geleert</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>A message is on the wall.</source>
        <translation>Auf der Wand ist eine Nachricht zu sehen.</translation>
    </message>
    <message>
        <source>Left on air, it stays on the wall until Ambertide starts again and its time is up.</source>
        <translation>Bleibt sie auf Sendung, steht sie auf der Wand, bis Ambertide wieder startet und ihre Zeit abgelaufen ist.</translation>
    </message>
    <message>
        <source>Clear the wall and quit</source>
        <translation>Wand leeren und beenden</translation>
    </message>
    <message>
        <source>Quit and leave it on air</source>
        <translation>Beenden und auf Sendung lassen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Couldn&apos;t clear the wall, so Ambertide is still running. %1</source>
        <translation>Die Wand konnte nicht geleert werden, darum läuft Ambertide weiter. %1</translation>
    </message>
    <message>
        <source>Ambertide – Clearing the wall…</source>
        <translation>Ambertide – Die Wand wird geleert…</translation>
    </message>
    <message>
        <source>Selected message</source>
        <translation>Ausgewählte Nachricht</translation>
    </message>
</context>
<context>
    <name>ambertide::PhonesPanel</name>
    <message>
        <source>Phones</source>
        <translation>Handys</translation>
    </message>
    <message>
        <source>Phones on the venue network join by scanning the code or opening the address.</source>
        <translation>Handys im Netzwerk der Location verbinden sich, indem sie den Code scannen oder die Adresse öffnen.</translation>
    </message>
    <message>
        <source>QR code of the join address</source>
        <translation>QR-Code der Zugangsadresse</translation>
    </message>
    <message>
        <source>Join address</source>
        <translation>Zugangsadresse</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>Staff PIN</source>
        <translation>Personal-PIN</translation>
    </message>
    <message>
        <source>VJ PIN</source>
        <translation>VJ-PIN</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Show the VJ PIN</source>
        <translation>VJ-PIN zeigen</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Phones cannot join yet: the LAN server is not listening.</source>
        <translation>Handys können sich noch nicht verbinden: Der LAN-Server wartet nicht auf Verbindungen.</translation>
    </message>
    <message>
        <source>No network found: connect this computer to the venue network.</source>
        <translation>Kein Netzwerk gefunden: Verbinden Sie diesen Computer mit dem Netzwerk der Location.</translation>
    </message>
    <message>
        <source>VJ PIN, hidden</source>
        <translation>VJ-PIN, verborgen</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Verbergen</translation>
    </message>
    <message>
        <source>Hide the VJ PIN</source>
        <translation>VJ-PIN verbergen</translation>
    </message>
</context>
<context>
    <name>ambertide::Preflight</name>
    <message>
        <source>Checked once the composition is validated</source>
        <translation>Wird geprüft, sobald die Komposition bestätigt ist</translation>
    </message>
    <message>
        <source>Composition validated</source>
        <translation>Komposition bestätigt</translation>
    </message>
    <message>
        <source>Wall layer %1 and 4K layer %2</source>
        <translation>Wand-Layer %1 und 4K-Layer %2</translation>
    </message>
    <message>
        <source>Clear clips loaded (wall clip %1, 4K clip %2)</source>
        <translation>Leer-Clips geladen (Wand-Clip %1, 4K-Clip %2)</translation>
    </message>
    <message>
        <source>LAN listening</source>
        <translation>LAN bereit</translation>
    </message>
    <message>
        <source>Phones cannot join: the LAN server is not listening</source>
        <translation>Handys können sich nicht verbinden: Der LAN-Server wartet nicht auf Verbindungen</translation>
    </message>
    <message>
        <source>Phones signed in</source>
        <translation>Angemeldete Handys</translation>
    </message>
    <message>
        <source>None yet</source>
        <translation>Noch keine</translation>
    </message>
    <message>
        <source>1 phone</source>
        <translation>1 Handy</translation>
    </message>
    <message>
        <source>%1 phones</source>
        <translation>%1 Handys</translation>
    </message>
</context>
<context>
    <name>ambertide::ShownTonightView</name>
    <message>
        <source>Shown tonight (%1)</source>
        <translation>Heute gezeigt (%1)</translation>
    </message>
    <message>
        <source>Show again</source>
        <translation>Erneut zeigen</translation>
    </message>
    <message>
        <source>Show again: %1</source>
        <translation>Erneut zeigen: %1</translation>
    </message>
</context>
<context>
    <name>ambertide::SurfaceControls</name>
    <message>
        <source>On the Wide Wall and 4K</source>
        <translation>Auf der Wide Wall und dem 4K</translation>
    </message>
    <message>
        <source>On the Wide Wall only</source>
        <translation>Nur auf der Wide Wall</translation>
    </message>
    <message>
        <source>On the 4K only</source>
        <translation>Nur auf dem 4K</translation>
    </message>
    <message>
        <source>Clear one surface</source>
        <translation>Eine Fläche leeren</translation>
    </message>
    <message>
        <source>Clear wall</source>
        <translation>Wand leeren</translation>
    </message>
    <message>
        <source>Clear the Wide Wall only; the 4K keeps what it shows</source>
        <translation>Nur die Wide Wall leeren; der 4K zeigt weiter, was er zeigt</translation>
    </message>
    <message>
        <source>Clear 4K</source>
        <translation>4K leeren</translation>
    </message>
    <message>
        <source>Clear the 4K only; the Wide Wall keeps what it shows</source>
        <translation>Nur den 4K leeren; die Wide Wall zeigt weiter, was sie zeigt</translation>
    </message>
</context>
<context>
    <name>ambertide::TemplateChoice</name>
    <message>
        <source>Start from a template</source>
        <translation>Mit einer Vorlage beginnen</translation>
    </message>
    <message>
        <source>Start from a template…</source>
        <translation>Mit einer Vorlage beginnen…</translation>
    </message>
</context>
<context>
    <name>ambertide::UndoBar</name>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Undo: %1</source>
        <translation>Rückgängig: %1</translation>
    </message>
</context>
</TS>
