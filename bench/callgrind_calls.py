#!/usr/bin/env python3
"""Calls and inclusive instruction counts of functions in a callgrind output file.

    callgrind_calls.py FILE NAME...

For each NAME (a substring of the demangled function name) prints the number of calls made
to the functions it matches and the host instructions (Ir) spent inside them, callees
included; the line "total" gives the Ir of the whole run. Only the first event (Ir) is read.
"""
import re
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, wanted = sys.argv[1], sys.argv[2:]
    names = {}  # compressed id -> name
    calls = {w: 0 for w in wanted}
    cost = {w: 0 for w in wanted}
    total = None
    callee = None  # the name of the callee of the "calls=" line just read
    pending = False
    name_re = re.compile(r'^c?fn=\((\d+)\)(?: (.*))?$')
    with open(path, errors='replace') as f:
        for line in f:
            line = line.rstrip('\n')
            m = name_re.match(line)
            if m:
                if m.group(2) is not None:
                    names[m.group(1)] = m.group(2)
                if line.startswith('cfn='):
                    callee = names.get(m.group(1), '')
                continue
            if line.startswith('calls='):
                n = int(line[6:].split()[0])
                for w in wanted:
                    if callee is not None and w in callee:
                        calls[w] += n
                pending = True
                continue
            if pending:
                pending = False
                fields = line.split()
                ir = int(fields[1]) if len(fields) > 1 else 0
                for w in wanted:
                    if callee is not None and w in callee:
                        cost[w] += ir
                continue
            if line.startswith('summary:') or line.startswith('totals:'):
                total = int(line.split()[1])
    print(f'total Ir {total}')
    for w in wanted:
        per = cost[w] / calls[w] if calls[w] else 0
        print(f'{w}: calls {calls[w]} inclusive Ir {cost[w]} per call {per:.1f}')


if __name__ == '__main__':
    main()
