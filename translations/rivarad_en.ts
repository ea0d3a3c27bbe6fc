<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>PrintOptions</name>
    <message numerus="yes">
        <source>Imported %n profile(s) from %1</source>
        <translation>
            <numerusform>Imported %n profile from %1</numerusform>
            <numerusform>Imported %n profiles from %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PrintCommand</name>
    <message numerus="yes">
        <source>%n character(s) are not in code page %1 and print as &quot;?&quot;</source>
        <translation>
            <numerusform>%n character is not in code page %1 and prints as &quot;?&quot;</numerusform>
            <numerusform>%n characters are not in code page %1 and print as &quot;?&quot;</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RowLayout</name>
    <message numerus="yes">
        <source>The repeated rows (%1) leave no room on a page of %n lines</source>
        <translation>
            <numerusform>The repeated rows (%1) leave no room on a page of %n line</numerusform>
            <numerusform>The repeated rows (%1) leave no room on a page of %n lines</numerusform>
        </translation>
    </message>
</context>
</TS>
