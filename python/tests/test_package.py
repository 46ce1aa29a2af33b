"""The package as its users and their tools see it: every public name has a
docstring, a signature that inspect reads and a stub with the same
parameters; py.typed marks the stubs; the version is libmorvel.h's."""
import ast
import inspect
import pathlib
import re

import morvel
import morvel._morvel

ROOT = pathlib.Path(__file__).resolve().parents[2]
PACKAGE = pathlib.Path(morvel.__file__).parent


def stub_tree():
    return ast.parse((PACKAGE / "_morvel.pyi").read_text())


REQUIRED = object()  # a stub parameter without a default


def is_overload(node):
    return any(isinstance(d, ast.Name) and d.id == "overload" for d in node.decorator_list)


def agree(runtime, stub, overload):
    """A stub's parameters are the runtime's; an overload may leave a default out (it names one case)."""
    if not overload:
        return runtime == stub
    return [(n, k) for n, k, _ in runtime] == [(n, k) for n, k, _ in stub] and all(
        s in (r, REQUIRED) for (_, _, r), (_, _, s) in zip(runtime, stub))


def stub_parameters(node):
    """(name, kind, default) of a stub function's parameters, as inspect gives them."""
    a = node.args
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + a.defaults
    out = []
    for i, (arg, default) in enumerate(zip(positional, defaults)):
        kind = "POSITIONAL_ONLY" if i < len(a.posonlyargs) else "POSITIONAL_OR_KEYWORD"
        out.append((arg.arg, kind, REQUIRED if default is None else ast.literal_eval(default)))
    for arg, default in zip(a.kwonlyargs, a.kw_defaults):
        out.append((arg.arg, "KEYWORD_ONLY", REQUIRED if default is None else ast.literal_eval(default)))
    return out


def runtime_parameters(function, drop_self):
    parameters = list(inspect.signature(function).parameters.values())
    if drop_self:
        parameters = parameters[1:]
    return [(p.name, p.kind.name, REQUIRED if p.default is inspect.Parameter.empty else p.default) for p in parameters]


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_every_public_name_has_a_stub_and_a_docstring():
    stubbed = {
        n.name if not isinstance(n, ast.AnnAssign) else n.target.id
        for n in stub_tree().body
        if isinstance(n, (ast.FunctionDef, ast.ClassDef, ast.AnnAssign))
    }
    assert public(dir(morvel._morvel)) == public(stubbed)
    assert public(dir(morvel)) - {"_morvel"} == public(dir(morvel._morvel))
    assert "__version__" in stubbed
    for name in public(dir(morvel._morvel)):
        thing = getattr(morvel, name)
        assert (thing.__doc__ or "").strip(), name
        if inspect.isclass(thing):
            for member, value in vars(thing).items():
                if not member.startswith("_"):
                    assert (value.__doc__ or "").strip(), f"{name}.{member}"


def test_signatures_agree_with_the_stubs():
    compared = 0
    for node in stub_tree().body:
        if isinstance(node, ast.FunctionDef):
            runtime = runtime_parameters(getattr(morvel, node.name), False)
            assert agree(runtime, stub_parameters(node), is_overload(node)), node.name
            compared += 1
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            cls = getattr(morvel, node.name)
            for item in node.body:
                if not isinstance(item, ast.FunctionDef) or any(
                    isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list
                ):
                    continue
                if item.name == "__init__":
                    runtime = runtime_parameters(cls, False)
                else:
                    runtime = runtime_parameters(getattr(cls, item.name), True)
                assert agree(runtime, stub_parameters(item)[1:], is_overload(item)), f"{node.name}.{item.name}"
                compared += 1
    assert compared >= 10


def test_py_typed_and_the_version():
    assert (PACKAGE / "py.typed").is_file()
    header = (ROOT / "include" / "libmorvel.h").read_text()
    version = ".".join(re.search(rf"#define MORVEL_VERSION_{p} (\d+)", header).group(1) for p in ("MAJOR", "MINOR", "PATCH"))
    assert morvel.__version__ == version
    assert morvel.Decoder.__module__ == morvel.Encoder.__module__ == morvel.Error.__module__ == "morvel"
