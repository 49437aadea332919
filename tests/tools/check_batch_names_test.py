#!/usr/bin/env python3
"""cmake/check_batch_names.py: the names it finds clashing between the
sources of one batch, and the ones it must leave alone."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', '..', 'cmake', 'check_batch_names.py')
sys.path.insert(0, os.path.dirname(SCRIPT))
import check_batch_names  # noqa: E402


def names(text):
    return check_batch_names.file_local_names(text)


class FileLocalNames(unittest.TestCase):
    def test_what_counts_as_file_local(self):
        cases = [
            ('anonymous namespace function', 'namespace {\nint Helper(int x) { return x; }\n}', {'Helper'}),
            ('static function', 'static void Log(const char* text) {}', {'Log'}),
            ('template', 'namespace {\ntemplate <typename T>\nT Pick(T a, std::vector<T> b) { return a; }\n}',
             {'Pick'}),
            ('return type with a call in it', 'namespace {\nstd::function<void()> Make() { return {}; }\n}',
             {'Make'}),
            ('variable', 'namespace {\nconstexpr int kLimit = 5;\nstd::atomic<bool> g_on{false};\n}',
             {'kLimit', 'g_on'}),
            ('table', 'namespace {\nconst Entry kTable[] = {{1, 2}, {3, 4}};\n}', {'kTable'}),
            ('nested in a named namespace', 'namespace ui {\nnamespace {\nvoid Paint(int) {}\n}\n}',
             {'ui::Paint'}),
            # Not file-local, or not something that can take another's calls.
            ('external function', 'namespace ui {\nvoid Paint(int) {}\n}\nint Run() { return 0; }', set()),
            ('member definition', 'void Form::Paint(int) {}\nnamespace {\nvoid Form2::Show() {}\n}', set()),
            # A member's or an operator's definition ends before what follows it.
            ('after a member definition', 'void Form::Paint(int) {\n  mSize = 0;\n}\nnamespace {\n'
             'int Helper(int x) { return x; }\n}', {'Helper'}),
            ('after a constructor and an operator', 'Box::Box() : mSize(0) {}\n'
             'Box& Box::operator=(const Box& other) { return *this; }\nstatic int Count() { return 0; }',
             {'Count'}),
            ('after a template member', 'template <typename T>\nT Box<T>::Get() const { return T(); }\n'
             'namespace {\nconstexpr int kLimit = 5;\n}', {'kLimit'}),
            ('declaration only', 'namespace {\nvoid Later(int);\n}', set()),
            ('class and its members', 'namespace {\nclass Box {\n public:\n  void Paint(int) {}\n  int mSize = 0;\n};\n}',
             set()),
            ('inside a body', 'namespace {\nvoid Outer() {\n  int local = 0;\n  auto f = [](int) {};\n}\n}',
             {'Outer'}),
            ('returning decltype(auto)', 'namespace {\ndecltype(auto) Pick(std::vector<int>& v) { return v[0]; }\n}',
             {'Pick'}),
            ('returning a decltype of an expression', 'static decltype(sizeof(int)) Size(int) { return 4; }',
             {'Size'}),
            ('helpers in capitals', 'namespace {\nuint32_t CRC32(const uint8_t* p) { return 0; }\n'
             'constexpr int MAX_TRIES = 3;\n}\nstatic int ID(int x) { return x; }', {'CRC32', 'MAX_TRIES', 'ID'}),
            ('macro uses', 'namespace {\nTEST(Suite, Name) {}\nTEST_F(Fixture, Name) {}\n'
             'INSTANTIATE_TEST_SUITE_P(Sizes, Fixture, testing::Values(1, 2));\n'
             'MATCHER_P(IsNear, v, "") { return true; }\n}', set()),
            ('operators and PrintTo', 'namespace {\nbool operator==(const A&, const A&) { return true; }\n'
             'void PrintTo(const A&, std::ostream*) {}\n}', set()),
            ('comments and texts', '// namespace { void Fake(int) {} }\nconst char* kText = "namespace { int X() {} }";\n'
             '/* static void Gone() {} */', set()),
        ]
        for label, text, expected in cases:
            with self.subTest(label):
                self.assertEqual(names(text), expected)


class Batches(unittest.TestCase):
    def run_check(self, sources):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for name, text in sources.items():
                path = os.path.join(folder, name)
                with open(path, 'w') as f:
                    f.write(text)
                paths.append(path)
            stamp = os.path.join(folder, 'batch.names')
            result = subprocess.run([sys.executable, SCRIPT, '--stamp', stamp] + paths,
                                    capture_output=True, text=True)
            return result.returncode, result.stderr, os.path.exists(stamp)

    def test_a_planted_clash_fails(self):
        code, errors, stamped = self.run_check({
            'a.cpp': 'namespace {\nint Scale(int x) { return 2 * x; }\n}\nint A() { return Scale(2); }\n',
            'b.cpp': 'namespace {\ndouble Scale(double x, double by) { return x * by; }\n}\n',
            'c.cpp': 'static int Scale(int x, int y) { return x * y; }\n'})
        self.assertEqual(code, 1)
        self.assertFalse(stamped)
        self.assertIn('"Scale"', errors)
        for name in ('a.cpp', 'b.cpp', 'c.cpp'):
            self.assertIn(name, errors)

    def test_clashes_of_every_kind_of_helper_fail(self):
        cases = [
            ('decltype(auto)', 'namespace {\ndecltype(auto) Front(std::vector<int>& v) { return v[0]; }\n}\n',
             'namespace {\ndecltype(auto) Front(std::string& s) { return s[0]; }\n}\n', 'Front'),
            ('capitals', 'namespace {\nuint32_t CRC32(const uint8_t* p, size_t n) { return 0; }\n}\n',
             'static uint32_t CRC32(const char* text) { return 1; }\n', 'CRC32'),
        ]
        for label, a, b, name in cases:
            with self.subTest(label):
                code, errors, stamped = self.run_check({'a.cpp': a, 'b.cpp': b})
                self.assertEqual(code, 1)
                self.assertFalse(stamped)
                self.assertIn('"%s"' % name, errors)

    def test_a_clash_after_member_definitions_fails(self):
        # Most sources define members before and after their helpers.
        code, errors, _ = self.run_check({
            'a.cpp': 'void Form::Show() {\n  Paint();\n}\nnamespace {\nint Scale(int x) { return 2 * x; }\n}\n',
            'b.cpp': 'Form::Form() : mSize(0) {}\nstatic double Scale(double x) { return x; }\n'})
        self.assertEqual(code, 1)
        self.assertIn('"Scale"', errors)

    def test_a_clean_batch_passes(self):
        code, errors, stamped = self.run_check({
            'a.cpp': 'namespace {\nint Scale(int x) { return 2 * x; }\n}\n',
            'b.cpp': 'namespace other {\nnamespace {\nint Scale(int x) { return x; }\n}\n}\n'
                     'void Widget::Scale(int) {}\n'})
        self.assertEqual((code, errors), (0, ''))
        self.assertTrue(stamped)


if __name__ == '__main__':
    unittest.main()
