// The HTML5 tree builder's reading of <select> and what stands in it, as the HTML standard gives it since
// customizable select: a select is read in the body's insertion mode (no "in select" modes), bounds the element
// scopes and is no formatting marker; option, optgroup and hr close what the implied end tags close when a select
// is in scope; an input closes the select; a <selectedcontent> copies the select's selected option. Each row is an
// input (a document, or a fragment with a select context) and the tree the standard builds, in the html5lib tests'
// form, with the tree builder's parse errors but missing-doctype. Every tree was checked against Chromium 156 (its
// DOMParser, scripts off), which builds the same but where a row says otherwise.

#include <brindle/html5/TreeBuilder.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/table/NodeType.h>
#include <brindle/text/TextConvert.h>

#include "../TableInvariants.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brindle::test {
namespace {

// One case of the table below; every view points at a literal of static storage, so a row needs to
// own none of its text.
struct Row {
  std::u16string_view text;
  // Selects the parse: an empty view, written {} in the rows, parses a whole document, and any
  // other text is the local name of an HTML-namespace context element for a fragment parse.
  std::u16string_view context;  // the fragment's context element; empty for a document
  // The expected dump, with no trailing newline. Each line starts with "| " and indents two spaces
  // per level. Attributes stand one level below their element, before its children and not in
  // source order: the <option selected disabled> row lists disabled first. Foreign elements carry
  // their namespace, as in <svg foreignObject>, a template's children sit under a "content" line,
  // and adjacent text in one parent shows as one quoted string, such as "xy" or "23".
  std::string_view tree;
  // Columns count from 1 at the first character of the token, and the end of input is one past the
  // last character. In "<p><select></p>x" the end tag starts at column 12, and the 16-character
  // input ends at 17. An empty string expects no errors once missing-doctype is dropped; order
  // counts, and so do repeats.
  std::string_view errors;  // "line:column name" each, joined by ", "
};

// clang-format off
const Row kRows[] = {
      // A select bounds the scopes: what was opened outside it is not closed from inside it.
      {u"<p><select><div>", {},
       R"(| <html>
|   <head>
|   <body>
|     <p>
|       <select>
|         <div>)",
       "1:17 eof-with-open-elements"},
      {u"<p><select><p>", {},
       R"(| <html>
|   <head>
|   <body>
|     <p>
|       <select>
|         <p>)",
       "1:15 eof-with-open-elements"},
      {u"<p><select></p>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <p>
|       <select>
|         <p>
|         "x")",
       "1:12 unexpected-end-tag, 1:17 eof-with-open-elements"},
      {u"<p><select>x</select>y</p>z", {},
       R"(| <html>
|   <head>
|   <body>
|     <p>
|       <select>
|         "x"
|       "y"
|     "z")",
       ""},
      {u"<button><select><button>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <button>
|       <select>
|         <button>
|           "x")",
       "1:26 eof-with-open-elements"},
      {u"<h1><select><h2>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <h1>
|       <select>
|         <h2>
|           "x")",
       "1:18 eof-with-open-elements"},
      {u"<ul><li><select><li>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <ul>
|       <li>
|         <select>
|           <li>
|             "x")",
       "1:22 eof-with-open-elements"},
      // Elements of any kind stand in a select.
      {u"<select><div>a</div></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <div>
|         "a")",
       ""},
      {u"<select><div><option>a</option></div></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <div>
|         <option>
|           "a")",
       ""},
      {u"<select><datalist><option>x</datalist>y", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <datalist>
|         <option>
|           "x"
|       "y")",
       "1:40 eof-with-open-elements"},
      {u"<select><button>x</select>y", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         "x"
|     "y")",
       "1:18 end-tag-closes-open-elements"},
      {u"<select><h1>a<h2>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <h1>
|         "a"
|       <h2>
|         "b")",
       "1:14 start-tag-closes-open-element, 1:19 eof-with-open-elements"},
      {u"<select><li>a<li>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <li>
|         "a"
|       <li>
|         "b")",
       "1:19 eof-with-open-elements"},
      {u"<select><ruby>a<rt>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <ruby>
|         "a"
|         <rt>
|           "b")",
       "1:21 eof-with-open-elements"},
      {u"<select><svg><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <svg svg>
|         <svg select>
|           "x")",
       "1:23 eof-with-open-elements"},
      {u"<select><plaintext>x</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <plaintext>
|         "x</select>")",
       "1:30 eof-with-open-elements"},
      // End tags of elements outside the select do not close across it.
      {u"<div><select></div>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <div>
|       <select>
|         "x")",
       "1:14 unexpected-end-tag, 1:21 eof-with-open-elements"},
      {u"<ul><li><select></li>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <ul>
|       <li>
|         <select>
|           "x")",
       "1:17 unexpected-end-tag, 1:23 eof-with-open-elements"},
      {u"<dl><dd><select></dd>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <dl>
|       <dd>
|         <select>
|           "x")",
       "1:17 unexpected-end-tag, 1:23 eof-with-open-elements"},
      {u"<h1><select></h1>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <h1>
|       <select>
|         "x")",
       "1:13 unexpected-end-tag, 1:19 eof-with-open-elements"},
      {u"<object><select></object>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <object>
|       <select>
|         "x")",
       "1:17 unexpected-end-tag, 1:27 eof-with-open-elements"},
      {u"<button><select></button>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <button>
|       <select>
|         "x")",
       "1:17 unexpected-end-tag, 1:27 eof-with-open-elements"},
      {u"<form><select></form>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <form>
|       <select>
|         "x")",
       "1:15 unexpected-end-tag, 1:23 eof-with-open-elements"},
      {u"<ruby>a<select><rt>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <ruby>
|       "a"
|       <select>
|         <rt>
|           "b")",
       "1:16 unexpected-start-tag, 1:21 eof-with-open-elements"},
      {u"<select></body>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       "x")",
       "1:9 unexpected-end-tag, 1:17 eof-with-open-elements"},
      {u"<select></html>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       "x")",
       "1:9 unexpected-end-tag, 1:17 eof-with-open-elements"},
      {u"<select></p>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <p>
|       "x")",
       "1:9 unexpected-end-tag, 1:14 eof-with-open-elements"},
      // A select is no marker: formatting elements opened in it are reopened after it, and those outside it are neither closed nor adopted from inside it.
      {u"<select><i>x</select>y", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <i>
|         "x"
|     <i>
|       "y")",
       "1:13 end-tag-closes-open-elements, 1:23 eof-with-open-elements"},
      {u"<select><a href=x>a</select>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <a>
|         href="x"
|         "a"
|     <a>
|       href="x"
|       "b")",
       "1:20 end-tag-closes-open-elements, 1:30 eof-with-open-elements"},
      {u"<b><select>x</b>y</select>z", {},
       R"(| <html>
|   <head>
|   <body>
|     <b>
|       <select>
|         "xy"
|       "z")",
       "1:13 misnested-formatting-element, 1:28 eof-with-open-elements"},
      {u"<a><select><a>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <a>
|       <select>
|         <a>
|           "x")",
       "1:12 misnested-formatting-element, 1:12 misnested-formatting-element, 1:16 eof-with-open-elements"},
      {u"<a>1<select><option>2</a>3", {},
       R"(| <html>
|   <head>
|   <body>
|     <a>
|       "1"
|       <select>
|         <option>
|           "23")",
       "1:22 misnested-formatting-element, 1:27 eof-with-open-elements"},
      {u"<font><select><option>a</option></font></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <font>
|       <select>
|         <option>
|           "a")",
       "1:33 misnested-formatting-element, 1:49 eof-with-open-elements"},
      {u"<i><select><b>x</i>y</select>z", {},
       R"(| <html>
|   <head>
|   <body>
|     <i>
|       <select>
|         <b>
|           "xy"
|       <b>
|         "z")",
       "1:16 misnested-formatting-element, 1:21 end-tag-closes-open-elements, 1:31 eof-with-open-elements"},
      {u"<nobr><select><nobr>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <nobr>
|       <select>
|         <nobr>
|           "x")",
       "1:22 eof-with-open-elements"},
      {u"<select><b>1<option>2", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <b>
|         "1"
|         <option>
|           "2")",
       "1:22 eof-with-open-elements"},
      {u"<b><select><option>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <b>
|       <select>
|         <option>
|           "x")",
       "1:21 eof-with-open-elements"},
      {u"<select><b><p>x</b>y", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <b>
|       <p>
|         <b>
|           "x"
|         "y")",
       "1:16 misnested-formatting-element, 1:21 eof-with-open-elements"},
      {u"<select><nobr>a<nobr>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <nobr>
|         "a"
|       <nobr>
|         "b")",
       "1:16 misnested-formatting-element, 1:23 eof-with-open-elements"},
      // A select start tag in a select closes it and opens none.
      {u"<select><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|     "x")",
       "1:9 unexpected-start-tag"},
      {u"<select>a<select>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       "a"
|     "b")",
       "1:10 unexpected-start-tag"},
      {u"<select><b><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <b>
|     <b>
|       "x")",
       "1:12 unexpected-start-tag, 1:21 eof-with-open-elements"},
      {u"<select><div><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <div>
|     "x")",
       "1:14 unexpected-start-tag"},
      {u"<select><button><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|     "x")",
       "1:17 unexpected-start-tag"},
      {u"<select><option><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|     "x")",
       "1:17 unexpected-start-tag"},
      {u"<select><svg><foreignObject><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <svg svg>
|         <svg foreignObject>
|           <select>
|             "x")",
       "1:38 eof-with-open-elements"},
      {u"<select><math><mi><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <math math>
|         <math mi>
|           <select>
|             "x")",
       "1:28 eof-with-open-elements"},
      // Selects in tables, captions, cells and templates: no mode of their own, the table modes go on.
      {u"<table><select><tr>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|     <table>
|       <tbody>
|         <tr>)",
       "1:8 foster-parenting, 1:20 eof-with-open-elements"},
      {u"<table><select><option>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         "x"
|     <table>)",
       "1:8 foster-parenting, 1:16 foster-parenting, 1:24 foster-parenting, 1:25 eof-with-open-elements"},
      {u"<table><select>x</select>y", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       "x"
|     "y"
|     <table>)",
       "1:8 foster-parenting, 1:16 foster-parenting, 1:17 foster-parenting, 1:26 foster-parenting, 1:27 eof-with-open-elements"},
      {u"<table><select><table>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|     <table>
|     "x"
|     <table>)",
       "1:8 foster-parenting, 1:16 start-tag-closes-open-element, 1:23 foster-parenting, 1:24 eof-with-open-elements"},
      {u"<table><select><td>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             "x")",
       "1:8 foster-parenting, 1:16 unexpected-start-tag, 1:21 eof-with-open-elements"},
      {u"<table><tr><select><td>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             "x")",
       "1:12 foster-parenting, 1:25 eof-with-open-elements"},
      {u"<table><tr><td><select><td>", {},
       R"(| <html>
|   <head>
|   <body>
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             <select>
|           <td>)",
       "1:24 start-tag-closes-open-element, 1:28 eof-with-open-elements"},
      {u"<table><tr><td><select></td>x", {},
       R"(| <html>
|   <head>
|   <body>
|     "x"
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             <select>)",
       "1:24 end-tag-closes-open-elements, 1:29 foster-parenting, 1:30 eof-with-open-elements"},
      {u"<table><tr><td><select></tr>x", {},
       R"(| <html>
|   <head>
|   <body>
|     "x"
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             <select>)",
       "1:24 end-tag-closes-open-elements, 1:29 foster-parenting, 1:30 eof-with-open-elements"},
      {u"<table><tr><td><select></table>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             <select>
|     "x")",
       "1:24 end-tag-closes-open-elements"},
      {u"<table><caption><select><tr>", {},
       R"(| <html>
|   <head>
|   <body>
|     <table>
|       <caption>
|         <select>
|       <tbody>
|         <tr>)",
       "1:25 start-tag-closes-open-element, 1:29 eof-with-open-elements"},
      {u"<table><caption><select></caption>x", {},
       R"(| <html>
|   <head>
|   <body>
|     "x"
|     <table>
|       <caption>
|         <select>)",
       "1:25 end-tag-closes-open-elements, 1:35 foster-parenting, 1:36 eof-with-open-elements"},
      {u"<table><caption><select></table>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <table>
|       <caption>
|         <select>
|     "x")",
       "1:25 end-tag-closes-open-elements"},
      {u"<select><table><tr><td><select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <table>
|         <tbody>
|           <tr>
|             <td>
|               <select>
|                 "x")",
       "1:33 eof-with-open-elements"},
      {u"<select><table><tr><td></select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <table>
|         <tbody>
|           <tr>
|             <td>
|               "x")",
       "1:24 unexpected-end-tag, 1:34 eof-with-open-elements"},
      {u"<select><table></table><div>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <table>
|       <div>
|         "x")",
       "1:30 eof-with-open-elements"},
      {u"<template><select><option>x</template>y", {},
       R"(| <html>
|   <head>
|     <template>
|       content
|         <select>
|           <option>
|             "x"
|   <body>
|     "y")",
       "1:28 end-tag-closes-open-elements"},
      {u"<select><template><option>a</template><option>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <template>
|         content
|           <option>
|             "a"
|       <option>
|         "b")",
       "1:48 eof-with-open-elements"},
      {u"<select><template></template><div>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <template>
|         content
|       <div>
|         "x")",
       "1:36 eof-with-open-elements"},
      {u"<template><option><select>x", {},
       R"(| <html>
|   <head>
|     <template>
|       content
|         <option>
|           <select>
|             "x"
|   <body>)",
       "1:28 eof-with-open-elements"},
      // option, optgroup and hr: in a select they close what the implied end tags close; outside one, an option closes only an option that is the current node.
      {u"<option>a<option>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <option>
|       "a"
|     <option>
|       "b")",
       ""},
      {u"<option><p>1</option>2<option>3", {},
       R"(| <html>
|   <head>
|   <body>
|     <option>
|       <p>
|         "12"
|         <option>
|           "3")",
       "1:13 unexpected-end-tag"},
      {u"<p>a<option>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <p>
|       "a"
|       <option>
|         "b")",
       ""},
      {u"<optgroup><optgroup>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <optgroup>
|       <optgroup>
|         "x")",
       ""},
      {u"<div><option><hr>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <div>
|       <option>
|         <hr>
|         "x")",
       "1:19 eof-with-open-elements"},
      {u"<select><option>a<optgroup>b<option>c<hr>d", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         "a"
|       <optgroup>
|         "b"
|         <option>
|           "c"
|       <hr>
|       "d")",
       "1:43 eof-with-open-elements"},
      {u"<select><optgroup><optgroup>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <optgroup>
|       <optgroup>
|         "x")",
       "1:30 eof-with-open-elements"},
      {u"<select><optgroup><hr>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <optgroup>
|       <hr>
|       "x")",
       "1:24 eof-with-open-elements"},
      {u"<select><p>a<option>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <p>
|         "a"
|       <option>
|         "b")",
       "1:22 eof-with-open-elements"},
      {u"<select><option><p>1<optgroup>2", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         <p>
|           "1"
|       <optgroup>
|         "2")",
       "1:32 eof-with-open-elements"},
      {u"<select><li><hr>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <li>
|       <hr>
|       "x")",
       "1:18 eof-with-open-elements"},
      {u"<select><option></select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|     "x")",
       ""},
      {u"<select><option>a</option></select><option>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         "a"
|     <option>
|       "b")",
       ""},
      {u"<select><option><div><option>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         <div>
|           <option>
|             "x")",
       "1:22 unexpected-start-tag, 1:31 eof-with-open-elements"},
      {u"<select><option><b>1<option>2", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         <b>
|           "1"
|           <option>
|             "2")",
       "1:21 unexpected-start-tag, 1:30 eof-with-open-elements"},
      {u"<select><optgroup><div><optgroup>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <optgroup>
|         <div>
|           <optgroup>
|             "x")",
       "1:24 unexpected-start-tag, 1:35 eof-with-open-elements"},
      {u"<select><option><div><hr>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         <div>
|           <hr>
|           "x")",
       "1:22 unexpected-start-tag, 1:27 eof-with-open-elements"},
      {u"<select><option><div>a</option>b", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         <div>
|           "ab")",
       "1:23 unexpected-end-tag, 1:33 eof-with-open-elements"},
      // input closes the select it is in; keygen and textarea stand in it.
      {u"<select><input>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|     <input>
|     "x")",
       "1:9 start-tag-closes-open-element"},
      {u"<select><div><input>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <div>
|     <input>
|     "x")",
       "1:14 start-tag-closes-open-element"},
      {u"<select><input type=hidden>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|     <input>
|       type="hidden"
|     "x")",
       "1:9 start-tag-closes-open-element"},
      {u"<select><option><label><input>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         <label>
|     <input>)",
       "1:24 start-tag-closes-open-element"},
      {u"<select><form><input></form>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <form>
|     <input>
|     "x")",
       "1:15 start-tag-closes-open-element, 1:22 unexpected-end-tag"},
      {u"<select><keygen>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <keygen>
|       "x")",
       "1:18 eof-with-open-elements"},
      {u"<select><textarea>x</textarea>y", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <textarea>
|         "x"
|       "y")",
       "1:32 eof-with-open-elements"},
      // </select> with no select in scope is ignored.
      {u"</select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     "x")",
       "1:1 unexpected-end-tag"},
      {u"<div></select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <div>
|       "x")",
       "1:6 unexpected-end-tag, 1:16 eof-with-open-elements"},
      {u"<table><tr><td></select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             "x")",
       "1:16 unexpected-end-tag, 1:26 eof-with-open-elements"},
      {u"<select><table></select>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       "x"
|       <table>)",
       "1:16 foster-parenting, 1:16 unexpected-end-tag, 1:25 foster-parenting, 1:26 eof-with-open-elements"},
      // Table parts, frameset and raw text in a select read as in the body.
      {u"<select><caption>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       "x")",
       "1:9 unexpected-start-tag, 1:19 eof-with-open-elements"},
      {u"<select><tr>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       "x")",
       "1:9 unexpected-start-tag, 1:14 eof-with-open-elements"},
      {u"<select><frameset>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       "x")",
       "1:9 unexpected-start-tag, 1:20 eof-with-open-elements"},
      {u"<select><xmp><b></xmp>x", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <xmp>
|         "<b>"
|       "x")",
       "1:24 eof-with-open-elements"},
      // Fragments with a select context: the body's rules, with the select and input start tags ignored.
      {u"<option>a<option>b", u"select",
       R"(| <option>
|   "a"
| <option>
|   "b")",
       ""},
      {u"<optgroup>1<optgroup>2", u"select",
       R"(| <optgroup>
|   "1"
|   <optgroup>
|     "2")",
       ""},
      {u"<select>x", u"select",
       R"(| "x")",
       "1:1 unexpected-start-tag"},
      {u"<select><option>x", u"select",
       R"(| <option>
|   "x")",
       "1:1 unexpected-start-tag"},
      // Chromium 156 keeps the input.
      {u"<input>x", u"select",
       R"(| "x")",
       "1:1 unexpected-start-tag"},
      {u"<keygen><option>", u"select",
       R"(| <keygen>
| <option>)",
       ""},
      {u"<textarea><option>", u"select",
       R"(| <textarea>
|   "<option>")",
       "1:19 eof-with-open-elements"},
      {u"</select><option>", u"select",
       R"(| <option>)",
       "1:1 unexpected-end-tag"},
      {u"<div><option>x", u"select",
       R"(| <div>
|   <option>
|     "x")",
       "1:15 eof-with-open-elements"},
      {u"<b>x<option>y", u"select",
       R"(| <b>
|   "x"
|   <option>
|     "y")",
       "1:14 eof-with-open-elements"},
      {u"<hr>", u"select",
       R"(| <hr>)",
       ""},
      {u"<p>a<option>b", u"select",
       R"(| <p>
|   "a"
|   <option>
|     "b")",
       ""},
      {u"<option><div><option>x", u"select",
       R"(| <option>
|   <div>
|     <option>
|       "x")",
       "1:23 eof-with-open-elements"},
      // selectedcontent copies the select's selected option: the last with selected, else the first not disabled when the select shows one option.
      {u"<select><button><selectedcontent></selectedcontent></button><option>A<b>B</b></option><option>C</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           "A"
|           <b>
|             "B"
|       <option>
|         "A"
|         <b>
|           "B"
|       <option>
|         "C")",
       ""},
      {u"<select><button><selectedcontent></selectedcontent></button><option>A</option><option selected>B</option></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           "B"
|       <option>
|         "A"
|       <option>
|         selected=""
|         "B")",
       ""},
      {u"<select><button><selectedcontent></selectedcontent></button><option selected>A</option><option>B</option></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           "A"
|       <option>
|         selected=""
|         "A"
|       <option>
|         "B")",
       ""},
      {u"<select><button><selectedcontent></selectedcontent></button><option>A<option selected disabled>B<option>C</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           "B"
|       <option>
|         "A"
|       <option>
|         disabled=""
|         selected=""
|         "B"
|       <option>
|         "C")",
       ""},
      {u"<select><button><selectedcontent></selectedcontent></button><option disabled>A<option>B</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           "B"
|       <option>
|         disabled=""
|         "A"
|       <option>
|         "B")",
       ""},
      {u"<select><button><selectedcontent></selectedcontent></button><option disabled>A<option disabled>B</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|       <option>
|         disabled=""
|         "A"
|       <option>
|         disabled=""
|         "B")",
       ""},
      {u"<select><button><selectedcontent></selectedcontent></button><optgroup disabled><option>A</optgroup><option>B</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           "B"
|       <optgroup>
|         disabled=""
|         <option>
|           "A"
|       <option>
|         "B")",
       ""},
      {u"<select multiple><button><selectedcontent></selectedcontent></button><option>A<option>B</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       multiple=""
|       <button>
|         <selectedcontent>
|       <option>
|         "A"
|       <option>
|         "B")",
       ""},
      {u"<select size=4><button><selectedcontent></selectedcontent></button><option>A<option>B</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       size="4"
|       <button>
|         <selectedcontent>
|       <option>
|         "A"
|       <option>
|         "B")",
       ""},
      {u"<select size=0><button><selectedcontent></selectedcontent></button><option>A</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       size="0"
|       <button>
|         <selectedcontent>
|           "A"
|       <option>
|         "A")",
       ""},
      {u"<select size='+2'><button><selectedcontent></selectedcontent></button><option>A</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       size="+2"
|       <button>
|         <selectedcontent>
|       <option>
|         "A")",
       ""},
      {u"<select><option>A</option><button><selectedcontent></selectedcontent></button><option>B</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         "A"
|       <button>
|         <selectedcontent>
|           "A"
|       <option>
|         "B")",
       ""},
      {u"<select><option>A</option><option selected>B</option><button><selectedcontent></selectedcontent></button><option>C</option></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         "A"
|       <option>
|         selected=""
|         "B"
|       <button>
|         <selectedcontent>
|           "B"
|       <option>
|         "C")",
       ""},
      {u"<select><button><selectedcontent></selectedcontent></button><option><template>x</template>A</option></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           <template>
|             content
|               "x"
|           "A"
|       <option>
|         <template>
|           content
|             "x"
|         "A")",
       ""},
      // Chromium 156 fills both (a change the standard has not taken).
      {u"<select><button><selectedcontent></selectedcontent></button><button><selectedcontent></selectedcontent></button><option>A</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           "A"
|       <button>
|         <selectedcontent>
|       <option>
|         "A")",
       ""},
      {u"<select><option><selectedcontent></selectedcontent>x</option></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         <selectedcontent>
|         "x")",
       ""},
      {u"<option><select><button><selectedcontent></selectedcontent></button><option>A</select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <option>
|       <select>
|         <button>
|           <selectedcontent>
|         <option>
|           "A")",
       ""},
      {u"<select><button><selectedcontent></selectedcontent></button><option>A<svg><foreignObject><select><button><selectedcontent></selectedcontent></button><option>B</select></foreignObject></svg></option></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <button>
|         <selectedcontent>
|           "A"
|           <svg svg>
|             <svg foreignObject>
|               <select>
|                 <button>
|                   <selectedcontent>
|                 <option>
|                   "B"
|       <option>
|         "A"
|         <svg svg>
|           <svg foreignObject>
|             <select>
|               <button>
|                 <selectedcontent>
|               <option>
|                 "B")",
       ""},
      {u"<select><template><select><button><selectedcontent></selectedcontent></button><option>A</select></template></select>", {},
       R"(| <html>
|   <head>
|   <body>
|     <select>
|       <template>
|         content
|           <select>
|             <button>
|               <selectedcontent>
|                 "A"
|             <option>
|               "A")",
       ""},
};
// clang-format on

TEST(Html5Select, TreesAndErrorsAreTheStandards) {
  // Every check is an EXPECT, so all rows run even after one fails, and each failure message
  // carries the row's name.
  for (const Row& row : kRows) {
    // The input in UTF-8, plus " (in select)" for a fragment row, so an input that appears both as
    // a document row and as a fragment row, such as <option>a<option>b, can be told apart in the
    // output.
    const std::string name = ToUtf8(row.text) + (row.context.empty() ? "" : " (in " + ToUtf8(row.context) + ")");
    // A new table for each row, so no node from one row can appear in the next row's dump or
    // invariant check.
    NodeTable nodes;
    std::vector<html5::Html5Error> errors;
    html5::Html5Options options;
    // The tree builder appends to this vector through the pointer. The vector lives in the loop
    // body, so it outlives either parse call and starts empty for each row. Every other option
    // keeps its default for every row.
    options.Errors = &errors;
    std::u16string dump;
    if (row.context.empty()) {
      // The dump starts below the document node, so the top line of each document row is "|
      // <html>".
      dump = html5::DumpTree(nodes, html5::ParseHtml5(nodes, row.text, options).Document);
    } else {
      // The fragment is built under a new html element in the same table, which only holds the
      // result. The context named in the row goes to the parser separately, in the HTML namespace,
      // and never appears in the dump. The same options send fragment errors into the same vector.
      const int32_t root = nodes.AddNode(u"html", 0, -1, DOMElement, false, u"");
      html5::ParseHtml5Fragment(nodes, root, row.text, {row.context, ElementNamespace::Html}, options);
      // The dump starts below that root, so the fragment's top-level nodes appear at the first
      // level, as "| <option>" in the fragment rows.
      dump = html5::DumpTree(nodes, root);
    }
    // Checked before the dump is compared, so an inconsistent table is reported even when the dump
    // comes out right; an empty string means no rule was broken.
    EXPECT_EQ(CheckInvariants(nodes), "") << name;
    // DumpTree returns 16-bit text while the rows hold narrow literals, so the dump is converted
    // to UTF-8 first, and the trailing newlines are stripped to match the rows' raw strings.
    std::string tree = ToUtf8(dump);
    while (!tree.empty() && tree.back() == '\n') tree.pop_back();
    EXPECT_EQ(tree, row.tree) << name;
    // Built in the rows' own form, so one string comparison checks names, positions, order and
    // count together.
    std::string got;
    for (const html5::Html5Error& e : errors) {
      // Only this name is skipped. Every other error is kept, repeats included, such as the two
      // misnested-formatting-element entries at 1:12 in the <a><select><a> row.
      if (e.Name == "missing-doctype") continue;
      // Each error becomes "line:column name", with ", " before every entry but the first; the
      // <p><select></p>x row gives "1:12 unexpected-end-tag, 1:17 eof-with-open-elements".
      got += (got.empty() ? "" : ", ") + std::to_string(e.Line) + ":" + std::to_string(e.Column) + " " + e.Name;
    }
    // A missing, extra or reordered error changes the string, so the row fails and the message
    // names it.
    EXPECT_EQ(got, row.errors) << name;
  }
}

}  // namespace
}  // namespace brindle::test
