<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ambertide::AutoplayControls</name>
    <message>
        <source>Hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hold autoplay without turning it off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::BrandSheet</name>
    <message>
        <source>Working</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::CardPreviewSlot</name>
    <message>
        <source>%1 card preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Card renders when the message is sent or previewed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::EmptyStateView</name>
    <message>
        <source>Queue is empty. Use New Message, with the Ctrl+N keyboard shortcut, to add the first message.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a message, or use New Message (Ctrl+N)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This computer renders the wall and 4K cards and puts them into Resolume.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::FailurePanel</name>
    <message>
        <source>Ambertide could not start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::ImportListSheet</name>
    <message>
        <source>Import a list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds no message the desk would take.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n message(s) from %1 will be queued, in this order:</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Messages to import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) will not be imported:</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Lines refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line %1: %2 — %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n empty line(s) skipped.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Import %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import a list of messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message lists (*.csv *.txt);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read the selected file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::ItemDetailView</name>
    <message>
        <source>Wide Wall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3500 × 909 (config)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3840 × 2160</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wall only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send to the Wide Wall only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4K only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send to the 4K only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Approve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rejected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Table %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace on air</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::MessageEditor</name>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Side by side</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stacked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photo is too large. The limit is %1 MB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Table / label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Layout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attached photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose photo…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Characters: %1 / 1000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photos (*.jpg *.jpeg *.png *.webp *.heic *.heif *.JPG *.JPEG *.PNG *.WEBP *.HEIC *.HEIF)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read the selected file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use a JPG, PNG or WebP photo.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::NightExporter</name>
    <message>
        <source>Export the night</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZIP archives (*.zip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing the night&apos;s messages, cards and photos…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The night is exported to %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::OperatorHeader</name>
    <message>
        <source>Queue → Send to LED</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::OperatorWindow</name>
    <message>
        <source>No messages yet. Use Ctrl+N or the + button to add one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Queue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear both surfaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear both surfaces (connects the transparent clips)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phones: the join code and the PINs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import a list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import a list of messages (CSV or one a line)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export the night</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export the night: every message, the cards and photos that aired, a contact sheet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test the wall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test the wall: the test card on both surfaces for 10 s, queue untouched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing waiting. Shown tonight is below; Ctrl+N adds a new message.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Needs approval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cleared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A message is on the wall.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left on air, it stays on the wall until Ambertide starts again and its time is up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear the wall and quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit and leave it on air</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t clear the wall, so Ambertide is still running. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ambertide – Clearing the wall…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::PhonesPanel</name>
    <message>
        <source>Phones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phones on the venue network join by scanning the code or opening the address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QR code of the join address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Join address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Staff PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VJ PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the VJ PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phones cannot join yet: the LAN server is not listening.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No network found: connect this computer to the venue network.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VJ PIN, hidden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide the VJ PIN</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::Preflight</name>
    <message>
        <source>Checked once the composition is validated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Composition validated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wall layer %1 and 4K layer %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear clips loaded (wall clip %1, 4K clip %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LAN listening</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phones cannot join: the LAN server is not listening</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phones signed in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 phones</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::ResolumeStatusBar</name>
    <message>
        <source>Wall: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4K: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::ShownTonightView</name>
    <message>
        <source>Shown tonight (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show again: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::SurfaceControls</name>
    <message>
        <source>On the Wide Wall and 4K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On the Wide Wall only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On the 4K only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear one surface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear wall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear the Wide Wall only; the 4K keeps what it shows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear 4K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear the 4K only; the Wide Wall keeps what it shows</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::TemplateChoice</name>
    <message>
        <source>Start from a template</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start from a template…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ambertide::UndoBar</name>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
