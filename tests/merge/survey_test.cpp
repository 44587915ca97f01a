#include "merge/survey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/file_services.h"
#include "support/memory_file_services.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::memory_file_services;

const section_tags c_tags{"/* TALV:", "/* /TALV:", "*/"};
const section_tags hash_tags{"# TALV:", "# /TALV:", ""};

file_survey survey_text(const std::string& text, const section_tags& tags,
                        const std::vector<std::string>& ids, int block_size = default_block_size) {
    memory_file_services files;
    test::fs_override installed(&files);
    files.write_file("F.C", text);
    const int handle = files.open("F.C", open_read | share_deny_write, 0);
    line_reader reader;
    init_reader(reader, block_size);
    std::vector<char> line(line_buffer_size);
    return survey_file(handle, reader, line.data(), tags, ids);
}

struct first_lines_case {
    const char* first;
    const char* second;
    int kept;
};

TEST(Survey, LinesKeptFirst) {
    const first_lines_case cases[] = {
        {"#!/bin/sh", "echo", 1},
        {"#!/usr/bin/env python3", "# -*- coding: utf-8 -*-", 2},
        {"#!/usr/bin/env python3", "# vim: set fileencoding=latin-1 :", 2},
        {"# coding=utf-8", "import os", 1},
        {"  # coding: utf-8", "", 1},
        {"# coding utf-8", "", 0},  // neither ':' nor '='
        {"# coding:", "", 0},       // no name
        {"<?xml version=\"1.0\"?>", "<svg>", 1},
        {"<!DOCTYPE html>", "<html>", 1},
        {"<!doctype html>", "<html>", 1},
        {"<?php", "echo 1;", 1},
        {"# syntax=docker/dockerfile:1", "# escape=`", 2},
        {"#syntax = docker/dockerfile:1", "FROM x", 1},
        {"# check=skip=all", "FROM x", 1},
        {"# a comment", "", 0},
        {"#include <stdio.h>", "", 0},
        {"int main;", "#!/bin/sh", 0},
        {"", "#!/bin/sh", 0},
    };
    for (const first_lines_case& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(lines_kept_first(c.first, c.second, true), c.kept);
    }
    EXPECT_EQ(lines_kept_first("#!/bin/sh", "", false), 1);
}

struct stray_case {
    const char* line;
    const section_tags* tags;
    bool stray;
    bool end_form;
};

// Only the keyword as the end of the file's own tag texts is a tag.
TEST(Survey, StrayTagsInALine) {
    const stray_case cases[] = {
        {"/* TALV:x. */", &c_tags, false, false},
        {"/* /TALV:x. */", &c_tags, false, false},
        {"x /* TALV:a. */ y /* /TALV:a. */", &c_tags, false, false},
        {"// TALV:x.", &c_tags, true, false},
        {"// /TALV:x.", &c_tags, true, true},
        {"/*TALV:x. */", &c_tags, true, false},
        {"/* TALV:a. */ TALV:", &c_tags, true, false},
        {"## TALV:x.", &hash_tags, false, false},
        {"<!-- TALV:x. -->", &hash_tags, true, false},
        {"talv: lower case is text", &hash_tags, false, false},
        {"TALV", &hash_tags, false, false},
        {"TALV:", &hash_tags, true, false},
    };
    for (const stray_case& c : cases) {
        SCOPED_TRACE(c.line);
        bool end_form = false;
        EXPECT_EQ(has_stray_tag(c.line, *c.tags, end_form), c.stray);
        EXPECT_EQ(end_form, c.end_form);
    }
}

// Ids are found wherever they stand, in every line-end convention and at any
// block size; the first lines are judged.
TEST(Survey, WholeFile) {
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        for (const int block_size : {7, 64, default_block_size}) {
            SCOPED_TRACE(std::to_string(eol.size()) + " " + std::to_string(block_size));
            std::string text = "#!/bin/sh" + eol;
            for (int i = 0; i < 30; ++i) {
                text += "plain line" + eol;
            }
            text += "/* TALV:License. */" + eol + "/* TALV:notice */" + eol +
                    "/* /TALV:License. */" + eol + "x /* TALV:other. */" + eol + "last";
            const file_survey s =
                survey_text(text, c_tags, {"license", "notice", "other", "x"}, block_size);
            EXPECT_TRUE(s.complete);
            // "notice */" is the id of a tag without a full stop.
            EXPECT_EQ(s.has_id, (std::vector<bool>{true, false, true, false}));
            EXPECT_EQ(s.kept_lines, 1);
        }
    }
}

// A first line that opens a section is never kept above an added one; a byte
// order mark does not hide a line that stays first; a line too long leaves the
// survey incomplete (the update reports it); a stray tag anywhere is seen.
TEST(Survey, EdgesOfTheTop) {
    EXPECT_EQ(survey_text("#!/bin/sh /* TALV:a. */\n", c_tags, {"a"}).kept_lines, 0);
    EXPECT_EQ(survey_text("#!/bin/sh\n/* TALV:a. */\n", c_tags, {"a"}).kept_lines, 1);
    EXPECT_EQ(survey_text("#!/bin/sh\n# coding: x /* TALV:a. */\n", c_tags, {}).kept_lines, 1);
    EXPECT_EQ(survey_text("\xEF\xBB\xBF<?xml?>\n", c_tags, {}).kept_lines, 1);
    EXPECT_EQ(survey_text("", c_tags, {"a"}).has_id, std::vector<bool>{false});
    EXPECT_FALSE(survey_text("x\n" + std::string(2000, 'y') + "\n", c_tags, {"a"}).complete);
    EXPECT_FALSE(survey_text("x\n/* TALV:a. */\n/* /TALV:a. */\n", c_tags, {"b"}).has_stray);
    EXPECT_TRUE(survey_text("x\ny\nz\n// TALV:a.\n", c_tags, {"a"}).has_stray);
    EXPECT_TRUE(survey_text("// TALV:a.\n", c_tags, {"a"}).has_stray);
}

}  // namespace
}  // namespace talvoren
