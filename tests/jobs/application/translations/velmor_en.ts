<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>zv_ApplicationTest</name>
    <message>
        <source>Profile</source>
        <translation>Profile (en)</translation>
    </message>
</context>
</TS>
