<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The artwork panel; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>artwork</name>
    <message id="tab_artwork"><source>tab_artwork</source><translation>Artwork</translation></message>
    <message id="no_artwork"><source>no_artwork</source><translation>No artwork. Drop image files here, or click Add.</translation></message>
    <message id="n_artwork"><source>n_artwork</source><translation>%1 image(s)</translation></message>
    <message id="TipAddCoverImg"><source>TipAddCoverImg</source><translation>Choose images to add as cover art</translation></message>
    <message id="artwork_add_title"><source>artwork_add_title</source><translation>Add Artwork</translation></message>
    <message id="artwork_add"><source>artwork_add</source><translation>Add…</translation></message>
    <message id="artwork_add_tip"><source>artwork_add_tip</source><translation>Add images from files (PNG, JPEG, TIFF, ICO, ICNS)</translation></message>
    <message id="artwork_remove"><source>artwork_remove</source><translation>Remove</translation></message>
    <message id="artwork_remove_tip"><source>artwork_remove_tip</source><translation>Remove the selected images (Delete)</translation></message>
    <message id="artwork_apply_all_tip"><source>artwork_apply_all_tip</source><translation>Give every listed file these images when you save all</translation></message>
    <message id="artwork_zoom_tip"><source>artwork_zoom_tip</source><translation>Thumbnail size</translation></message>
    <message id="artwork_skipped"><source>artwork_skipped</source><translation>Not added: %1</translation></message>
    <message id="artwork_not_image"><source>artwork_not_image</source><translation>%1 (not an image)</translation></message>
    <message id="artwork_too_large"><source>artwork_too_large</source><translation>%1 (too large to open)</translation></message>
</context>
</TS>
