#pragma once
// The name of a table's row as its test's name, so that a failure says
// which row: INSTANTIATE_TEST_SUITE_P(Rows, Suite, testing::Values(...), RowName()).
// Each row type has a `name` made of letters and digits.
#include <gtest/gtest.h>

#include <string>

struct RowName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};
