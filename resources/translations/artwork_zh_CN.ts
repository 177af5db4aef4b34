<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The artwork panel; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>artwork</name>
    <message id="tab_artwork"><source>tab_artwork</source><translation>封面</translation></message>
    <message id="no_artwork"><source>no_artwork</source><translation>没有封面。可把图片文件拖到这里，或点击“添加”。</translation></message>
    <message id="n_artwork"><source>n_artwork</source><translation>%1 张图片</translation></message>
    <message id="TipAddCoverImg"><source>TipAddCoverImg</source><translation>选择要作为封面加入的图片</translation></message>
    <message id="artwork_add_title"><source>artwork_add_title</source><translation>添加封面</translation></message>
    <message id="artwork_add"><source>artwork_add</source><translation>添加…</translation></message>
    <message id="artwork_add_tip"><source>artwork_add_tip</source><translation>从文件添加图片（PNG、JPEG、TIFF、ICO、ICNS）</translation></message>
    <message id="artwork_remove"><source>artwork_remove</source><translation>移除</translation></message>
    <message id="artwork_remove_tip"><source>artwork_remove_tip</source><translation>移除所选图片（Delete 键）</translation></message>
    <message id="artwork_apply_all_tip"><source>artwork_apply_all_tip</source><translation>全部保存时，把这些图片用于列表中的每个文件</translation></message>
    <message id="artwork_zoom_tip"><source>artwork_zoom_tip</source><translation>缩略图大小</translation></message>
    <message id="artwork_skipped"><source>artwork_skipped</source><translation>未添加：%1</translation></message>
    <message id="artwork_not_image"><source>artwork_not_image</source><translation>%1（不是图片）</translation></message>
    <message id="artwork_too_large"><source>artwork_too_large</source><translation>%1（图片过大，无法打开）</translation></message>
</context>
</TS>
