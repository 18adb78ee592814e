// Reading a STEP file back with OpenCASCADE's own reader, for the tests of
// the builders' driver models: every free shape with its name, volume (cm3)
// and bounding box (cm), each checked valid.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

namespace morvel::builders::testing {

struct StepBody {
    std::string name;
    double volume_cm3;
    double box[6];       // x0 y0 z0 x1 y1 z1, cm
    TopoDS_Shape shape;  // in the file's unit
    double k;            // the file's unit in cm
};

inline std::vector<StepBody> read_step(const std::filesystem::path& p) {
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader r;
    r.SetNameMode(true);
    EXPECT_EQ(r.ReadFile(p.string().c_str()), IFSelect_RetDone);
    EXPECT_TRUE(r.Transfer(doc));
    auto shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence free;
    shapes->GetFreeShapes(free);
    std::vector<StepBody> out;
    const double k = r.ChangeReader().SystemLengthUnit() / 10.0;  // to cm
    for (int i = 1; i <= free.Length(); ++i) {
        TopoDS_Shape s = XCAFDoc_ShapeTool::GetShape(free.Value(i));
        Handle(TDataStd_Name) name;
        StepBody b;
        b.shape = s;
        b.k = k;
        if (free.Value(i).FindAttribute(TDataStd_Name::GetID(), name))
            b.name = TCollection_AsciiString(name->Get()).ToCString();
        EXPECT_TRUE(BRepCheck_Analyzer(s).IsValid()) << b.name;
        GProp_GProps g;
        BRepGProp::VolumeProperties(s, g);
        b.volume_cm3 = g.Mass() * k * k * k;
        Bnd_Box bb;
        BRepBndLib::AddOptimal(s, bb, false, false);
        bb.Get(b.box[0], b.box[1], b.box[2], b.box[3], b.box[4], b.box[5]);
        for (double& v : b.box) v *= k;
        out.push_back(b);
    }
    return out;
}

}  // namespace morvel::builders::testing
