#pragma once

// Names for the cases of parameterised tests. Plain C++ and GoogleTest only, so every test
// executable can use it, the framework-free engine tests included.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace quenda::testing
{

/** Names each case of a parameterised test after the letters and digits of its `name` field, so a
    readable description ("right 45 by position") becomes a valid test name ("right45byposition"). */
struct AlphanumericName
{
    /** The test name of one case. */
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name;
        for (const char* p = info.param.name; *p != 0; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    }
};

} // namespace quenda::testing
