<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- One context per subsystem; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>platform</name>
    <message id="OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>support</name>
</context>
<context>
    <name>library</name>
</context>
<context>
    <name>editing</name>
</context>
<context>
    <name>save</name>
</context>
<context>
    <name>app</name>
</context>
<context>
    <name>prefs</name>
</context>
</TS>
