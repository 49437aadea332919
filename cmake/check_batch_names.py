#!/usr/bin/env python3
"""Fails when two sources of one batch define a file-local function or
variable of the same name.

A batch (cmake/VzBatches.cmake) compiles its sources as one unit, so the
anonymous namespaces of its sources are one namespace and their static
functions share one scope: two helpers of one name with different
parameters silently take each other's calls. File-local here means defined
at namespace scope inside an anonymous namespace, or declared static there.
Names count per enclosing named namespace (one in "ns::" hides, not
overloads, one outside it). A name with nothing before it is a macro's use
(TEST(...) {...}), whatever its case; a helper has its type before it, and
counts in capitals too. The parentheses of decltype(...) and the like
belong to a type, never to a parameter list. Operators and GoogleTest's
PrintTo are overloads by design. Macro uses, operators and PrintTo are
left out.

    check_batch_names.py [--stamp FILE] SOURCE...

Prints each clash with the files that define the name and exits 1; on
success writes FILE (the build's record that the batch was checked).
"""
import re
import sys

_TOKEN = re.compile(r'[A-Za-z_]\w*|::|->|>>|\d[\w.\']*|\S')
_KEYWORDS_OF_TYPES = {'class', 'struct', 'union', 'enum'}
# Words whose parenthesised operand is part of a declaration's type or its
# attributes: "decltype(auto) Pick(...)" names Pick.
_TYPE_OPERATORS = {'decltype', 'alignas', '__attribute__', '__declspec', 'noexcept'}


def _without_type_operands(statement):
    """|statement| with each type operator's parenthesised operand left
    out (the operator's word stays)."""
    out, depth = [], 0
    for k, tok in enumerate(statement):
        if depth:
            depth += tok == '('
            depth -= tok == ')'
            continue
        if tok == '(' and k > 0 and statement[k - 1] in _TYPE_OPERATORS:
            depth = 1
            continue
        out.append(tok)
    return out


def strip(text):
    """The text without comments, literals and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == '#':
            # A directive, with its continued lines.
            while i < n and text[i] != '\n':
                i += 2 if text[i] == '\\' and i + 1 < n else 1
            continue
        if c == '/' and text.startswith('//', i):
            i = text.find('\n', i)
            i = n if i < 0 else i
            continue
        if c == '/' and text.startswith('/*', i):
            end = text.find('*/', i + 2)
            i = n if end < 0 else end + 2
            out.append(' ')
            continue
        raw = re.match(r'(?:u8|[uUL])?R"([^()\\ ]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            end = text.find(')' + raw.group(1) + '"', i + raw.end())
            i = n if end < 0 else end + len(raw.group(1)) + 2
            out.append(' "" ')
            continue
        if c in '"\'' and not (c == '\'' and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            out.append(' "" ' if c == '"' else ' 0 ')
            continue
        if c == '\n':
            line_start = True
        elif not c.isspace():
            line_start = False
        out.append(c)
        i += 1
    return ''.join(out)


def _function_head(statement):
    """For a definition statement that reaches "{": whether it heads a
    function's body (a parameter list before any "=", or an operator), and
    the plain name it gives before its parameter list (None for qualified
    names, such as a member's, and operators; and for a macro's use, whose
    name nothing precedes)."""
    statement = _without_type_operands(statement)
    angle = 0
    for k, tok in enumerate(statement):
        if tok == 'operator':
            return True, None
        if tok == '<' and k > 0 and (re.match(r'\w', statement[k - 1]) or statement[k - 1] == '>'):
            angle += 1
        elif tok == '>' and angle > 0:
            angle -= 1
        elif tok == '>>' and angle > 0:
            angle = max(0, angle - 2)
        elif angle == 0 and tok == '=':
            return False, None
        elif angle == 0 and tok == '(':
            if k < 2 or not re.match(r'[A-Za-z_]\w*$', statement[k - 1]) or statement[k - 2] == '::':
                return True, None
            return True, statement[k - 1]
    return False, None


def _variable_name(statement):
    """The name a variable definition statement defines, or None."""
    statement = _without_type_operands(statement)
    if not statement or statement[0] in ('using', 'typedef', 'friend', 'namespace', 'static_assert',
                                         'template', 'extern'):
        return None
    if any(t in _KEYWORDS_OF_TYPES for t in statement[:2]) or 'operator' in statement:
        return None
    angle = 0
    for k, tok in enumerate(statement):
        if tok == '<' and k > 0 and re.match(r'\w', statement[k - 1]):
            angle += 1
        elif tok == '>' and angle > 0:
            angle -= 1
        elif angle == 0 and tok == '(':
            return None  # a function's declaration, or a call
        elif angle == 0 and tok in ('=', '[', '{', ';'):
            prev = statement[k - 1] if k > 0 else ''
            if re.match(r'[A-Za-z_]\w*$', prev) and not (k >= 2 and statement[k - 2] == '::'):
                return prev
            return None
    return None


_OVERLOADS_BY_DESIGN = {'PrintTo'}


def file_local_names(text):
    """The names of functions and variables |text| defines file-locally."""
    tokens = _TOKEN.findall(strip(text))
    names = set()
    # Each scope: 'anon', 'ns' (named namespace, extern block), 'class',
    # 'body' (a function's or an initializer's braces); the named
    # namespaces' names apart.
    scopes = []
    spaces = []
    statement = []
    for tok in tokens:
        in_namespace = all(s in ('anon', 'ns') for s in scopes)
        if not in_namespace:
            if tok == '{':
                scopes.append('body')
            elif tok == '}':
                kind = scopes.pop()
                if kind == 'class' and all(s in ('anon', 'ns') for s in scopes):
                    statement.append('}')
            continue
        if tok == '{':
            head = statement[:]
            while head and head[0] in ('inline',):
                head = head[1:]
            if head[:1] == ['namespace']:
                scopes.append('anon' if len(head) == 1 else 'ns')
                spaces.append(''.join(head[1:]) + '::' if len(head) > 1 else '')
                statement = []
            elif head == ['extern'] or head[:2] == ['extern', '""']:
                scopes.append('ns')
                spaces.append('')
                statement = []
            elif any(t in _KEYWORDS_OF_TYPES for t in head) and '(' not in head and '=' not in head:
                scopes.append('class')
                statement.append('{')
            else:
                local = 'anon' in scopes or 'static' in head
                body = head
                if body[:1] == ['template']:
                    # Drop the template head: "template <...>".
                    depth = 0
                    for k, t in enumerate(body):
                        if t == '<':
                            depth += 1
                        elif t == '>':
                            depth -= 1
                            if depth == 0:
                                body = body[k + 1:]
                                break
                        elif t == '>>':
                            depth -= 2
                            if depth <= 0:
                                body = body[k + 1:]
                                break
                # A member's definition ("void Form::Paint() {") or an
                # operator's is a function too: its body ends the statement.
                function, name = _function_head(body)
                if not function:
                    variable = _variable_name(body + ['{'])
                    if local and variable and variable not in _OVERLOADS_BY_DESIGN:
                        names.add(''.join(spaces) + variable)
                    # An initializer's braces: the statement goes on after them.
                    scopes.append('body')
                    statement.append('{')
                    continue
                if name is not None and local and name not in _OVERLOADS_BY_DESIGN:
                    names.add(''.join(spaces) + name)
                scopes.append('body')
                statement = []
            continue
        if tok == '}':
            if scopes:
                scopes.pop()
                spaces.pop()
            statement = []
            continue
        if tok == ';':
            if statement and statement[-1] != '}' or '=' in statement:
                local = 'anon' in scopes or 'static' in statement
                variable = _variable_name(statement + [';'])
                if local and variable and variable not in _OVERLOADS_BY_DESIGN and '{' not in statement[:1]:
                    names.add(''.join(spaces) + variable)
            statement = []
            continue
        statement.append(tok)
    return names


def clashes(sources):
    """{name: [files]} for every name more than one source defines."""
    seen = {}
    for path in sources:
        with open(path, encoding='utf-8', errors='replace') as f:
            for name in file_local_names(f.read()):
                seen.setdefault(name, []).append(path)
    return {name: files for name, files in sorted(seen.items()) if len(files) > 1}


def main(argv):
    stamp = None
    if argv[:1] == ['--stamp']:
        stamp, argv = argv[1], argv[2:]
    found = clashes(argv)
    for name, files in found.items():
        print('error: file-local name "%s" is defined in %s, which are compiled as one unit: '
              'rename one of them' % (name, ' and '.join(files)), file=sys.stderr)
    if found:
        return 1
    if stamp:
        with open(stamp, 'w') as f:
            f.write('\n'.join(argv) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
